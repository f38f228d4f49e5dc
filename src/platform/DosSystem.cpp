#include "platform/DosSystem.h"

#include "platform/Dos.h"
#include "platform/DosView.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace korvane {

namespace {

struct DeviceErrorState {
    DosDeviceErrorHandler handler = nullptr;
    bool pending = false;
    std::uint16_t error = 0;
};

DeviceErrorState& DeviceErrors() {
    static DeviceErrorState state;
    return state;
}

// The order of day, month and year in a date format of the host's: the first of them decides.
std::uint8_t DateOrderOf(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
        const char* conversion = p + 1;
        while (*conversion != '\0' && std::strchr("_-0^#EO123456789", *conversion) != nullptr) {
            ++conversion;
        }
        if (*conversion == '\0') {
            break;
        }
        if (std::strchr("de", *conversion) != nullptr) {
            return 1;
        }
        if (std::strchr("mbBhD", *conversion) != nullptr) {
            return 0;
        }
        if (std::strchr("yYCGgF", *conversion) != nullptr) {
            return 2;
        }
        p = conversion; // "%%" and conversions of no date part
    }
    return 0;
}

struct tm LocalNow(long& nanoseconds) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    nanoseconds = now.tv_nsec;
    return local;
}

} // namespace

bool TakeDeviceError() {
    DeviceErrorState& state = DeviceErrors();
    if (!state.pending) {
        return false;
    }
    state.pending = false;
    if (state.handler != nullptr) {
        state.handler(state.error); // every answer ends the same way: the operation fails
    }
    return true;
}

void ResetDos() {
    ResetDosFiles();
    ResetDosView();
    ResetDosSearch();
    DeviceErrors() = DeviceErrorState{};
    tzset();
}

// The one drive, C:, is always the current one.
constexpr std::uint8_t DriveC = 2;

std::uint8_t DosCurrentDrive() {
    return DriveC;
}

std::int16_t DosCurrentDirectory(std::uint8_t drive, ByteString& path) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    if (drive != 0 && drive != DriveC + 1) {
        return DosInvalidDrive;
    }
    // DOS holds a current directory of at most 64 bytes. A deeper one can't be named: cut, it
    // would name another directory, and whole, every name made from it is too long to open.
    constexpr std::size_t LongestDirectory = 64;
    ByteString named;
    if (std::int16_t error = CurrentDosDirectory(named); error != 0) {
        return error;
    }
    if (named.size() > LongestDirectory) {
        return DosPathNotFound;
    }
    path = named;
    return 0;
}

std::uint8_t DosMajorVersion() {
    return 5;
}

namespace {

std::uint8_t LoadDateFormat() {
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return 0;
    }
    std::uint8_t order = DateOrderOf(nl_langinfo_l(D_FMT, locale));
    freelocale(locale);
    return order;
}

// The settings that choose the locale's date format, as one text.
std::string LocaleSettings() {
    std::string settings;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(name);
        settings += value != nullptr ? value : "";
        settings += '\0';
    }
    return settings;
}

} // namespace

// Loading a locale reads it from disk; a wildcard run asks once per archive, so the answer is
// kept for as long as the settings that chose it stay the same.
std::uint8_t DosCountryDateFormat() {
    static std::string knownSettings = std::string(1, '\1');
    static std::uint8_t knownFormat = 0;
    std::string settings = LocaleSettings();
    if (settings != knownSettings) {
        knownFormat = LoadDateFormat();
        knownSettings = std::move(settings);
    }
    return knownFormat;
}

void DosGetTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                std::uint8_t& hundredths) {
    long nanoseconds = 0;
    struct tm local = LocalNow(nanoseconds);
    hour = static_cast<std::uint8_t>(local.tm_hour);
    minute = static_cast<std::uint8_t>(local.tm_min);
    second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    hundredths = static_cast<std::uint8_t>(nanoseconds / 10000000);
}

void DosGetDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    long nanoseconds = 0;
    struct tm local = LocalNow(nanoseconds);
    year = static_cast<std::uint16_t>(local.tm_year + 1900);
    month = static_cast<std::uint8_t>(local.tm_mon + 1);
    day = static_cast<std::uint8_t>(local.tm_mday);
}

DosDeviceErrorHandler DosGetDeviceErrorHandler() {
    return DeviceErrors().handler;
}

void DosSetDeviceErrorHandler(DosDeviceErrorHandler handler) {
    DeviceErrors().handler = handler;
}

void DosInjectDeviceError(std::uint16_t deviceError) {
    DeviceErrors().pending = true;
    DeviceErrors().error = deviceError;
}

} // namespace korvane

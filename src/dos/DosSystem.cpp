#include "dos/DosSystem.h"

#include "dos/Dos.h"
#include "dos/DosView.h"
#include "host/HostClock.h"
#include "host/HostFiles.h"

namespace korvane {

namespace {

struct DeviceErrorState {
    DosDeviceErrorHandler handler = nullptr;
    bool waiting = false; // only a test puts one in: this host's files meet none
    std::uint16_t error = 0;
};

DeviceErrorState DeviceErrors;

} // namespace

bool TakeDeviceError() {
    if (!DeviceErrors.waiting) {
        return false;
    }
    DeviceErrors.waiting = false;
    if (DeviceErrors.handler != nullptr) {
        DeviceErrors.handler(DeviceErrors.error); // every answer ends the same way: it fails
    }
    return true;
}

void ResetDos() {
    ResetDosFiles();
    ResetDosView();
    ResetDosSearch();
    DeviceErrors = DeviceErrorState{};
    HostResetClock();
}

std::uint8_t DosCurrentDrive() {
    const std::uint8_t drive = HostCurrentDrive();
    return drive < NoHostDrive ? drive : DosNoDrive;
}

std::int16_t DosCurrentDirectory(std::uint8_t drive, ByteString& path) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    const std::uint8_t number = drive == 0 ? HostCurrentDrive() : drive - 1;
    std::string root;
    if (!HostDriveRoot(number, root)) {
        return DosInvalidDrive;
    }
    // DOS holds a current directory of at most 64 bytes. A deeper one can't be named: cut, it
    // would name another directory, and whole, every name made from it is too long to open.
    constexpr std::size_t LongestDirectory = 64;
    ByteString named;
    if (std::int16_t error = CurrentDosDirectory(number, named); error != 0) {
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

std::uint8_t DosCountryDateFormat() {
    return HostDateFormat();
}

void DosGetTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                std::uint8_t& hundredths) {
    int parts = 0;
    const HostLocalTime local = HostLocalNow(parts);
    hour = static_cast<std::uint8_t>(local.hour);
    minute = static_cast<std::uint8_t>(local.minute);
    second = static_cast<std::uint8_t>(local.second > 59 ? 59 : local.second);
    hundredths = static_cast<std::uint8_t>(parts);
}

void DosGetDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    int hundredths = 0;
    const HostLocalTime local = HostLocalNow(hundredths);
    year = static_cast<std::uint16_t>(local.year);
    month = static_cast<std::uint8_t>(local.month);
    day = static_cast<std::uint8_t>(local.day);
}

DosDeviceErrorHandler DosGetDeviceErrorHandler() {
    return DeviceErrors.handler;
}

void DosSetDeviceErrorHandler(DosDeviceErrorHandler handler) {
    DeviceErrors.handler = handler;
}

void DosInjectDeviceError(std::uint16_t deviceError) {
    DeviceErrors = {DeviceErrors.handler, true, deviceError};
}

} // namespace korvane

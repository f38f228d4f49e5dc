/*
 * Starts programs for tests on Windows and controls the console they run in. A started program
 * writes to files in a scratch folder, or to the console, and waiting for it turns its exit code
 * and those files into a result. A process can swap its console for a new one while keeping its
 * standard handles, and ignore Ctrl+C and Ctrl+Break in the meantime. A test can also be run again
 * as a child inside a pseudo console, with an environment variable telling the child that it is
 * there.
 */
#include "support_lib/win32/ProgramStart.h"

#include "host/win32/WideText.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace korvane::test {

namespace fs = std::filesystem;

namespace {

// Set for the child by RunTestInConsole and looked up by InTestConsole.
constexpr wchar_t ConsoleMark[] = L"KORVANE_TEST_IN_CONSOLE";

// The environment block of this process with extra "NAME=value" settings in place of its own.
std::wstring EnvironmentWith(const std::vector<std::string>& extra) {
    auto nameOf = [](const std::wstring& setting) {
        // The search starts at 1 because Windows keeps entries such as "=C:=C:\work", whose name
        // begins with an equals sign. Names are compared in capitals, as Windows ignores their
        // case: Path and PATH are one variable.
        std::wstring name = setting.substr(0, setting.find(L'=', 1));
        CharUpperW(name.data());
        return name;
    };
    std::vector<std::wstring> settings;
    for (const std::string& setting : extra) {
        settings.push_back(WideOf(setting));
    }
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of null-terminated strings closed by an empty one, so each step skips a
    // string and its null.
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
        bool replaced = false;
        for (const std::wstring& setting : settings) {
            replaced = replaced || nameOf(setting) == nameOf(at);
        }
        if (!replaced) {
            settings.emplace_back(at);
        }
    }
    FreeEnvironmentStringsW(block);
    std::wstring joined;
    for (const std::wstring& setting : settings) {
        joined += setting + L'\0';
    }
    // One more null, after the last string's own, ends the block.
    return joined + L'\0';
}

// The TRUE makes the handle inheritable; without it the child could not use it as a standard
// handle.
HANDLE InheritedFile(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

fs::path ThisProgram() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// TRUE means handled, which keeps the default handler from ending the process. Other events, such
// as closing the console, are passed on.
BOOL WINAPI TakeNoNotice(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// Everything that comes out of a pipe until its other end is closed.
class Drain {
  public:
    // Reads on a thread of its own, so the writer can't stall on a full pipe while the caller
    // waits for it. The thread owns the pipe's handle and closes it.
    explicit Drain(HANDLE pipe)
        : reader_([this, pipe] {
              char buffer[4096];
              DWORD got = 0;
              // The :: picks the Windows call over the test helper of the same name. It fails once
              // the write end is closed and the pipe is empty, which ends the loop.
              while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                  text_.append(buffer, got);
              }
              CloseHandle(pipe);
          }) {}
    // To be called once, before the object goes: a thread can't be joined twice, and destroying an
    // unjoined one ends the process. It blocks until the pipe's other end is closed.
    std::string Text() {
        reader_.join();
        return text_;
    }

  private:
    // Declared before reader_, since members are built in this order and the thread appends to the
    // text from its start.
    std::string text_;
    std::thread reader_;
};

} // namespace

// A rooted path without a drive takes the drive of the test program: \build\k.exe becomes
// D:\build\k.exe when the tests run from D:. A path that names its drive is left alone.
fs::path OnTheProgramsDrive(const std::string& path) {
    fs::path built(path);
    if (built.has_root_name()) {
        return built;
    }
    return ThisProgram().root_name() / built;
}

fs::path KorvaneProgram() {
    return OnTheProgramsDrive(KORVANE_BINARY);
}

// Keeps a path with spaces together as one argument of a command line.
std::wstring Quoted(const fs::path& program) {
    return L"\"" + program.wstring() + L"\"";
}

StartedProgram::StartedProgram(const fs::path& program, const std::wstring& commandLine,
                               const fs::path& cwd, const std::vector<std::string>& environment,
                               DWORD flags, OutputTo output)
    : scratch_(std::make_unique<TempDir>()) {
    const HANDLE input = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = output == OutputTo::File
                           ? InheritedFile(*scratch_ / "out", GENERIC_WRITE, CREATE_ALWAYS)
                           : InheritedFile("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    const HANDLE error = InheritedFile(*scratch_ / "err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out;
    startup.hStdError = error;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = commandLine;
    std::wstring block = EnvironmentWith(environment);
    const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | flags, block.data(),
                                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process_);
    // The child holds its own inherited copies, so these can go whether it started or not.
    CloseHandle(input);
    CloseHandle(out);
    CloseHandle(error);
    if (!started) {
        process_ = PROCESS_INFORMATION{};
        throw std::runtime_error("cannot start " + program.string());
    }
}

StartedProgram::~StartedProgram() {
    if (process_.hProcess == nullptr) {
        return;
    }
    // A wait of zero just asks whether the program is still running.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.hProcess, 1);
        // TerminateProcess returns before the process is gone. The wait lets its files be closed
        // before scratch_ is destroyed, as Windows refuses to delete a file that is open without
        // delete sharing.
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
}

ProgramResult StartedProgram::Wait() {
    // Waiting first is fine here: output goes to files or the console, so there is no pipe to fill
    // up. The handles stay open for the destructor.
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    // A crash code such as 0xC0000005 becomes a negative number in the cast.
    return ProgramResult{static_cast<int>(code), ReadFile(*scratch_ / "out"),
                         ReadFile(*scratch_ / "err")};
}

DeafToControlEvents::DeafToControlEvents() {
    SetConsoleCtrlHandler(TakeNoNotice, TRUE);
}

DeafToControlEvents::~DeafToControlEvents() {
    SetConsoleCtrlHandler(TakeNoNotice, FALSE);
}

bool SendToConsole(DWORD event) {
    // Group 0 means every process on this console, the caller included, which is why a sender
    // needs DeafToControlEvents to survive.
    return GenerateConsoleCtrlEvent(event, 0) != 0;
}

namespace {

// The order shared by the two functions below, so a saved array goes back to the same handles.
constexpr DWORD StandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

std::array<HANDLE, 3> TheStandardHandles() {
    std::array<HANDLE, 3> handles{};
    for (std::size_t i = 0; i < handles.size(); ++i) {
        handles[i] = GetStdHandle(StandardHandles[i]);
    }
    return handles;
}

void SetStandardHandles(const std::array<HANDLE, 3>& handles) {
    for (std::size_t i = 0; i < handles.size(); ++i) {
        SetStdHandle(StandardHandles[i], handles[i]);
    }
}

} // namespace

// A new console takes over the standard handles, and wine closes whatever standard handles a
// process has when it leaves its console: the console's own are put in place for that.
OwnConsole::OwnConsole() : own_(TheStandardHandles()) {
    // A process can have one console at a time, and AllocConsole fails while it is still attached
    // to another.
    FreeConsole();
    if (!AllocConsole()) {
        SetStandardHandles(own_);
        throw std::runtime_error("cannot make a console");
    }
    // The new console's handles are kept for the destructor, then the earlier ones return, so the
    // test's output goes where it went before.
    console_ = TheStandardHandles();
    SetStandardHandles(own_);
    deaf_ = std::make_unique<DeafToControlEvents>();
}

OwnConsole::~OwnConsole() {
    deaf_.reset();
    // The console's handles are in place while it is left, so own_ stays open and can be put back
    // last.
    SetStandardHandles(console_);
    FreeConsole();
    SetStandardHandles(own_);
}

bool InTestConsole() {
    // With no buffer the call gives the size needed, null included: 2 for the value "1", and 0 for
    // an unset variable.
    return GetEnvironmentVariableW(ConsoleMark, nullptr, 0) > 0;
}

ProgramResult RunTestInConsole() {
    // Must be called from inside a running test, as there is no current test info otherwise. The
    // filter built from it makes the child run that one test.
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path self = ThisProgram();
    std::wstring line = Quoted(self) + L" --gtest_filter=" +
                        WideOf(std::string(test.test_suite_name()) + "." + test.name());
    std::wstring block = EnvironmentWith({NarrowOf(ConsoleMark) + "=1"});
    HANDLE inputRead, inputWrite, outputRead, outputWrite;
    if (!CreatePipe(&inputRead, &inputWrite, nullptr, 0)) {
        throw std::runtime_error("cannot make a pipe");
    }
    if (!CreatePipe(&outputRead, &outputWrite, nullptr, 0)) {
        throw std::runtime_error("cannot make a pipe");
    }
    HPCON console = nullptr;
    const HRESULT made = CreatePseudoConsole(COORD{80, 25}, inputRead, outputWrite, 0, &console);
    // The pseudo console has its own copies of these two ends. Keeping outputWrite open here would
    // leave the reader waiting forever.
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    if (FAILED(made)) {
        throw std::runtime_error("cannot make a pseudo console");
    }
    // Reading starts before the child does, so its output can't fill the pipe and block it.
    Drain shown(outputRead);
    SIZE_T size = 0;
    // This first call is expected to fail; it gives the size of the list that the next one sets
    // up.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                              nullptr, nullptr);
    STARTUPINFOEXW startup{};
    // The size of the extended struct, as EXTENDED_STARTUPINFO_PRESENT requires.
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                        block.data(), nullptr, &startup.StartupInfo, &process);
    // Stays the exit code if the child can't be started.
    DWORD code = 255;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    DeleteProcThreadAttributeList(list);
    // Closing the console ends the output pipe, so it must come before Text(), which waits for
    // that end.
    ClosePseudoConsole(console);
    CloseHandle(inputWrite);
    return ProgramResult{static_cast<int>(code), shown.Text(), started ? "" : "not started"};
}

} // namespace korvane::test

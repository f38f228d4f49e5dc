#include "support_lib/MadeLocales.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::test {

namespace fs = std::filesystem;

namespace {

bool Loads(const std::string& name) {
    locale_t made = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(made);
    return true;
}

// The folders of a colon-separated list, empty ones left out.
std::vector<fs::path> Folders(const std::string& list) {
    std::vector<fs::path> folders;
    std::stringstream in(list);
    for (std::string folder; std::getline(in, folder, ':');) {
        if (!folder.empty()) {
            folders.emplace_back(folder);
        }
    }
    return folders;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (const fs::path& folder : Folders(path != nullptr ? path : "/usr/bin:/bin")) {
        if (access((folder / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A locale source or character map where localedef looks for it: I18NPATH, then the default.
bool HasI18nFile(const std::string& kind, const std::string& name) {
    const char* extra = std::getenv("I18NPATH");
    std::string list = std::string(extra != nullptr ? extra : "") + ":/usr/share/i18n";
    for (const fs::path& folder : Folders(list)) {
        if (fs::exists(folder / kind / name) || fs::exists(folder / kind / (name + ".gz"))) {
            return true;
        }
    }
    return false;
}

// Runs the commands at once, their output discarded, and gives each one's wait status.
std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<pid_t> children;
    for (std::vector<std::string> command : commands) {
        std::vector<char*> argv;
        for (std::string& argument : command) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t child = -1;
        if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            child = -1;
        }
        children.push_back(child);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::vector<int> statuses;
    for (pid_t child : children) {
        int status = -1;
        if (child > 0) {
            waitpid(child, &status, 0);
        }
        statuses.push_back(status);
    }
    return statuses;
}

// Every field of a made-up LC_TIME but its date format, so that localedef has nothing to
// complain of but the categories left out.
const char* const MadeUpTimeFields = R"(LC_TIME
abday "Sun";"Mon";"Tue";"Wed";"Thu";"Fri";"Sat"
day "Sunday";"Monday";"Tuesday";"Wednesday";"Thursday";"Friday";"Saturday"
abmon "Jan";"Feb";"Mar";"Apr";"May";"Jun";"Jul";"Aug";"Sep";"Oct";"Nov";"Dec"
mon "January";"February";"March";"April";"May";"June";"July";"August";\
    "September";"October";"November";"December"
am_pm "AM";"PM"
d_t_fmt "%a %d %b %Y %T"
t_fmt "%T"
t_fmt_ampm "%I:%M:%S %p"
)";

// What localedef is given for one locale: the text of a source holding only LC_TIME (its
// fields, or a copy of the host's source), and the host's source (empty for a made-up one).
struct Recipe {
    std::string name;
    std::string source;
    std::string charset;
    std::string text;
};

// A made-up date format holds no quote and no backslash.
Recipe RecipeFor(const LocaleToMake& locale) {
    if (!locale.dateFormat.empty()) {
        return {locale.name, "", "ANSI_X3.4-1968",
                MadeUpTimeFields + ("d_fmt \"" + locale.dateFormat + "\"\nEND LC_TIME\n")};
    }
    const std::size_t dot = locale.name.find('.');
    const std::string source = locale.name.substr(0, dot);
    const std::string charset = dot == std::string::npos ? "UTF-8" : locale.name.substr(dot + 1);
    return {locale.name, source, charset, "LC_TIME\ncopy \"" + source + "\"\nEND LC_TIME\n"};
}

// Why the recipes can't be made on this host, or the empty text.
std::string WhyNotMade(const std::vector<Recipe>& recipes) {
    if (!OnPath("localedef")) {
        return "localedef is not installed here";
    }
    for (const Recipe& recipe : recipes) {
        if (!HasI18nFile("charmaps", recipe.charset)) {
            return "the character map " + recipe.charset + " is not installed here";
        }
        if (!recipe.source.empty() && !HasI18nFile("locales", recipe.source)) {
            return "the locale source " + recipe.source + " is not installed here";
        }
    }
    return {};
}

// The locales this process made, in one folder that lives as long as the process.
struct LocaleStore {
    std::unique_ptr<TempDir> folder;
    std::set<std::string> made;
};

LocaleStore& Store() {
    static LocaleStore store;
    return store;
}

std::vector<std::string> LocaleDefinition(const std::string& charset, const std::string& input,
                                          const fs::path& output) {
    // -c: a source without the other categories is still compiled.
    return {"localedef", "-c", "-f", charset, "-i", input, output.string()};
}

// Compiles the recipes not made yet into the store. Only the LC_TIME part of a host's locale is
// compiled, a fraction of the whole; where localedef can't make that part alone, it makes the
// whole locale.
void MakeIntoStore(const std::vector<Recipe>& recipes) {
    LocaleStore& store = Store();
    if (!store.folder) {
        store.folder = std::make_unique<TempDir>();
    }
    std::vector<Recipe> todo;
    std::vector<std::vector<std::string>> commands;
    for (const Recipe& recipe : recipes) {
        if (store.made.insert(recipe.name).second) {
            const fs::path input = *store.folder / (recipe.name + ".def");
            WriteFile(input, recipe.text);
            commands.push_back(
                LocaleDefinition(recipe.charset, input.string(), *store.folder / recipe.name));
            todo.push_back(recipe);
        }
    }
    const std::vector<int> statuses = RunTogether(commands);
    std::vector<std::vector<std::string>> wholes;
    for (std::size_t i = 0; i < todo.size(); ++i) {
        // localedef exits with 1 when it only warned.
        const bool written = WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) <= 1 &&
                             fs::exists(*store.folder / todo[i].name / "LC_TIME");
        if (!written && !todo[i].source.empty()) {
            wholes.push_back(
                LocaleDefinition(todo[i].charset, todo[i].source, *store.folder / todo[i].name));
        }
    }
    RunTogether(wholes);
}

} // namespace

MadeLocales::MadeLocales(const std::vector<LocaleToMake>& locales) {
    bool hostHasThem = true;
    std::vector<Recipe> recipes;
    for (const LocaleToMake& locale : locales) {
        hostHasThem = hostHasThem && locale.dateFormat.empty() && Loads(locale.name);
        recipes.push_back(RecipeFor(locale));
    }
    if (hostHasThem) {
        return;
    }
    if (problem_ = WhyNotMade(recipes); !problem_.empty()) {
        return;
    }
    // With LOCPATH set, the C library looks for locales there alone, so every one is made.
    MakeIntoStore(recipes);
    path_ = std::make_unique<ScopedEnvironment>("LOCPATH", Store().folder->Path().string());
    for (const LocaleToMake& locale : locales) {
        if (!Loads(locale.name)) {
            problem_ = "localedef could not make the locale " + locale.name;
            path_.reset();
            return;
        }
    }
}

} // namespace korvane::test

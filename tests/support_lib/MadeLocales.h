// Locales made for the tests of the host's date order, so that they run on a machine that has
// generated none.
#pragma once

#include "support_lib/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

// A locale to make: its name, and a date format for a made-up locale of that format alone;
// without one, the LC_TIME part of the host's locale source that the name stands for
// ("de_DE.UTF-8": source de_DE, character set UTF-8).
struct LocaleToMake {
    std::string name;
    std::string dateFormat = "";
};

// Makes the locales loadable for the life of the object. When the host can't load them all,
// they are compiled with localedef into a folder of this process's own (each one once) and
// LOCPATH names that folder. Problem() says why they could not be made (no localedef, no
// locale sources), for the test to skip with.
class MadeLocales {
  public:
    explicit MadeLocales(const std::vector<LocaleToMake>& locales);
    const std::string& Problem() const { return problem_; }

  private:
    std::string problem_;
    std::unique_ptr<ScopedEnvironment> path_;
};

} // namespace korvane::test

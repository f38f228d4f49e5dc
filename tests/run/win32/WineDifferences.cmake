# Read by CTest after the discovered tests: cases whose answer in the windows build is not the
# one they expect, left out of its runs.

# Wine takes the path "/" for its Linux root, drive Z:, where Windows takes the root of the
# current drive; the case expects C:\ from "/" while the tests run on C:.
set_tests_properties("CurrentPath.RootHasOneBackslashAndADirectoryEndsInOne" PROPERTIES DISABLED TRUE)

# Hosts that hand over arguments one by one only: a Windows command line is one text, handed over
# as DOS hands it, so no argument is ever a host file of its own.
set_tests_properties("Targets.ArgumentsThatEachNameAnEntryAreEachTheirOwnTarget"
                     PROPERTIES DISABLED TRUE)

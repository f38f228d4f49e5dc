# Read by CTest after the discovered tests: cases whose answer under wine is not the one Windows
# gives, left out of the windows build's runs.

# Wine takes the path "/" for its Linux root, drive Z:, where Windows takes the root of the
# current drive; the case expects C:\ from "/" while the tests run on C:.
set_tests_properties("CurrentPath.RootHasOneBackslashAndADirectoryEndsInOne" PROPERTIES DISABLED TRUE)

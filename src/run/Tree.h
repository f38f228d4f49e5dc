// Target processing for a whole tree: the file specification looked for in its folder and in
// every folder below it.
#pragma once

namespace korvane {

// Redates every match of FileSpec's name in DirPart's folder and in every folder below it: each
// folder's own matches first, in the order the search finds them, then its folders in that
// order, depth first. Hidden and system folders and folder links are passed over. Each folder is
// searched from inside it, so no name grows past what DOS takes, however deep the folder lies;
// the lines show each file by its path from DirPart. The current directory is where it was when
// this returns.
void ProcessTree();

} // namespace korvane

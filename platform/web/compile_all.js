//# allFunctionsCalledOnLoad
// (The line above, first in the program's script and in page.js, asks the browser to
// compile all of their functions while they are still loading, away from the page's thread:
// the start-up calls a great many of them once (the file system's, the page's own), and
// compiling each at its first call held up the first frame. Emscripten puts this file ahead
// of everything else, as it is, through --extern-pre-js; platform/web/CMakeLists.txt puts it
// first in page.js.)

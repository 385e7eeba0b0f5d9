//# allFunctionsCalledOnLoad
// (The line above, first in the program's script, asks the browser to compile all of its
// functions while the script is still loading, away from the page's thread: the start-up
// calls a great many of them once (the file system's, the page's own), and compiling each
// at its first call held up the first frame. Emscripten puts this file ahead of everything
// else, as it is, through --extern-pre-js.)

// Reports what a freshly started Barrelo learns from the desktop about each file named on its
// command line: the description of the file's type on one line, the program that opens it on the
// next. The toolkit reads the MIME database once per process and keeps it for a while, so a test
// that changes the desktop's folders asks a new process rather than its own.

#include "platform/qt/QtDesktop.h"
#include "search/cFindFiles.h"
#include "support/RecordingUserInterface.h"

#include <iostream>

int main(int argc, char** argv) {
    testing_support::RecordingUserInterface ui;
    platform::QtDesktop desktop;
    const auto engine = cFindFiles::Create(ui, &desktop);
    for (int i = 1; i < argc; ++i)
        std::cout << engine->GetFileType(argv[i]) << '\n' << engine->GetExecutable(argv[i]) << '\n';
    return std::cout.good() ? 0 : 1;
}

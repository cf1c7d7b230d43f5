// Serving commands: each request's output goes to its own files, by pointing the C
// runtime's descriptors 1 and 2 at them for the length of the command; the answers
// go to a copy of the original standard output.
#include "host/serve.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#define QVX_DUP _dup
#define QVX_DUP2 _dup2
#define QVX_CLOSE _close
#define QVX_WRITE _write
#define QVX_CHDIR _chdir
#define QVX_OPEN_FLAGS (_O_WRONLY | _O_CREAT | _O_TRUNC)
#define QVX_OPEN(path) _open(path, QVX_OPEN_FLAGS, _S_IREAD | _S_IWRITE)
#else
#include <unistd.h>
#define QVX_DUP dup
#define QVX_DUP2 dup2
#define QVX_CLOSE close
#define QVX_WRITE write
#define QVX_CHDIR chdir
#define QVX_OPEN(path) open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)
#endif

namespace subhost {
namespace {

bool ReadLine(std::string& line) {
    line.clear();
    for (int c; (c = std::getchar()) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line += static_cast<char>(c);
    }
    return false;
}

// Points descriptor `fd` at the file; false when it cannot be opened.
bool Redirect(int fd, const std::string& path) {
    const int file = QVX_OPEN(path.c_str());
    if (file < 0) return false;
    QVX_DUP2(file, fd);
    QVX_CLOSE(file);
    return true;
}

}  // namespace

int serve(const std::function<int(std::vector<std::string>&)>& command) {
    std::fflush(stdout);
    const int answers = QVX_DUP(1), errors = QVX_DUP(2);
    std::string folder, out, err, count;
    while (ReadLine(folder)) {
        if (!ReadLine(out) || !ReadLine(err) || !ReadLine(count)) return 2;
        char* end = nullptr;
        const long n = std::strtol(count.c_str(), &end, 10);
        if (end == count.c_str() || *end || n < 0 || n > 10000) return 2;
        std::vector<std::string> words(static_cast<std::size_t>(n));
        for (std::string& word : words)
            if (!ReadLine(word)) return 2;

        int status = 125;  // the request could not be carried out
        if (QVX_CHDIR(folder.c_str()) == 0 && Redirect(1, out) && Redirect(2, err)) status = command(words);
        std::fflush(stdout);
        std::fflush(stderr);
        QVX_DUP2(answers, 1);
        QVX_DUP2(errors, 2);
        const std::string answer = std::to_string(status) + "\n";
        if (QVX_WRITE(answers, answer.data(), static_cast<unsigned>(answer.size())) < 0) return 2;
    }
    return 0;
}

}  // namespace subhost

// A stand-in for any outside tool. Installed under the tool's name, it
//  - appends one line to "tools.log" beside itself: its name, its working folder and each
//    argument, separated by tabs;
//  - then carries out the lines of "NAME.behaviour" beside itself, in order:
//      exit N            end with status N
//      sleep MS          wait MS milliseconds
//      hang              wait forever
//      write FILE TEXT   write TEXT (may be empty) to FILE, relative to the working folder
//      copy FROM TO      copy a file, relative to the working folder
//      signal            end by SIGTERM
//      say TEXT          write TEXT and a line break to standard error (also "error TEXT")
//      print TEXT        write TEXT and a line break to standard output
//      flood N           write one line of N letters 'x' to standard output
//    A line may begin with "when=ARG " to apply only when the first argument is ARG, and
//    with "once=MARK " to apply only while the file MARK beside the tool does not exist
//    (the line then makes it). In file names, "$2" stands for the second argument.
// Without a behaviour file it ends with status 0.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string self = argv[0];
    std::string dir = self.substr(0, self.rfind('/') + 1);
    std::string name = self.substr(self.rfind('/') + 1);
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    {
        std::ofstream log(dir + "tools.log", std::ios::app);
        log << name << '\t' << cwd;
        for (int i = 1; i < argc; ++i)
            log << '\t' << argv[i];
        log << '\n';
    }
    std::ifstream behaviour(dir + name + ".behaviour");
    std::string line;
    std::string first = argc > 1 ? argv[1] : "";
    while (std::getline(behaviour, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        bool skip = false;
        std::string mark;
        for (;;) {
            if (word.rfind("when=", 0) == 0) {
                skip = skip || word.substr(5) != first;
            } else if (word.rfind("once=", 0) == 0) {
                mark = dir + word.substr(5);
                skip = skip || std::ifstream(mark).good();
            } else {
                break;
            }
            in >> word;
        }
        if (skip)
            continue;
        if (!mark.empty())
            std::ofstream(mark) << "done\n";
        const std::string second = argc > 2 ? argv[2] : "";
        const auto arg = [&](const std::string& word2) { return word2 == "$2" ? second : word2; };
        if (word == "exit") {
            int code = 0;
            in >> code;
            return code;
        }
        if (word == "sleep") {
            int ms = 0;
            in >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (word == "hang") {
            for (;;)
                ::pause();
        } else if (word == "write") {
            std::string file;
            in >> file;
            file = arg(file);
            std::string text;
            std::getline(in, text);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        } else if (word == "copy") {
            std::string from, to;
            in >> from >> to;
            from = arg(from);
            to = arg(to);
            std::ifstream src(from, std::ios::binary);
            std::ofstream(to, std::ios::binary | std::ios::trunc) << src.rdbuf();
        } else if (word == "say" || word == "error" || word == "print") {
            std::string text;
            std::getline(in, text);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            text += '\n';
            (void)!::write(word == "print" ? STDOUT_FILENO : STDERR_FILENO, text.data(), text.size());
        } else if (word == "flood") {
            long long n = 0;
            in >> n;
            const std::string chunk(64 * 1024, 'x');
            for (; n > 0; n -= static_cast<long long>(chunk.size()))
                (void)!::write(STDOUT_FILENO, chunk.data(), static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(chunk.size()))));
            (void)!::write(STDOUT_FILENO, "\n", 1);
        } else if (word == "signal") {
            ::raise(SIGTERM);
        }
    }
    return 0;
}

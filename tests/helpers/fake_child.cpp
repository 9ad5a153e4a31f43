// A child process for the runner tests. Each argument is one step, run in order:
//   out:TEXT    write TEXT to standard output (\n, \r, \t and \xHH escapes understood)
//   err:TEXT    write TEXT to standard error
//   pause:MS    wait MS milliseconds, so that the reader sees separate writes
//   argv        write every argument, element 0 included, one per line
//   stdin       copy standard input to standard output
//   flood:N     write N bytes of text in lines of 100
//   hang        wait forever (until a signal)
//   kill:SIG    end by raising signal SIG
//   exit:N      exit with status N
// Without an exit step the status is 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'x':
            if (p[1] && p[2]) {
                const char hex[3] = {p[1], p[2], 0};
                out.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
                p += 2;
            }
            break;
        default:
            out.push_back(*p);
        }
    }
    return out;
}

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        if (startsWith(step, "out:")) {
            writeAll(1, unescape(step + 4));
        } else if (startsWith(step, "err:")) {
            writeAll(2, unescape(step + 4));
        } else if (startsWith(step, "pause:")) {
            usleep(static_cast<useconds_t>(std::atoi(step + 6)) * 1000);
        } else if (std::strcmp(step, "argv") == 0) {
            for (int j = 0; j < argc; ++j)
                writeAll(1, std::string(argv[j]) + "\n");
        } else if (std::strcmp(step, "stdin") == 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(0, buffer, sizeof buffer)) > 0)
                writeAll(1, std::string(buffer, static_cast<size_t>(n)));
        } else if (startsWith(step, "flood:")) {
            std::string line(99, 'x');
            line.push_back('\n');
            for (long left = std::atol(step + 6); left > 0; left -= 100)
                writeAll(1, left >= 100 ? line : line.substr(0, static_cast<size_t>(left)));
        } else if (std::strcmp(step, "hang") == 0) {
            for (;;)
                pause();
        } else if (startsWith(step, "kill:")) {
            std::signal(std::atoi(step + 5), SIG_DFL);
            std::raise(std::atoi(step + 5));
        } else if (startsWith(step, "exit:")) {
            return std::atoi(step + 5);
        }
    }
    return 0;
}

// Creates a tree of N small files for the benchmarks: folders of 100 files,
// nested a few levels deep, with a mix of extensions. With --awkward, one
// file in eight has no extension and binary content, and one in eight is a
// ".dll" starting with "MZ" (a name that leaves the type to the content).
// With --deep, the files are spread over a chain of ten folders, each inside
// the one before (l1/l2/.../l10), so a walk meets one folder per level.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const bool awkward = argc == 4 && std::string(argv[1]) == "--awkward";
    const bool deep = argc == 4 && std::string(argv[1]) == "--deep";
    if (awkward || deep) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_maketree [--awkward|--deep] DIR N\n");
        return 2;
    }
    const std::string root = argv[1];
    const long total = std::strtol(argv[2], nullptr, 10);
    const char *ext[] = {".txt", ".csv", ".png", ".pdf", ".exe", ".dat", ".c", ".html", ".json", ""};
    if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(root.c_str());
        return 1;
    }
    long made = 0;
    for (long folder = 0; made < total; ++folder) {
        std::string dir = root;
        long inFolder = 100;
        if (deep) {
            // l1/l2/.../l10: a tenth of the files at each level.
            for (long level = 1; level <= 10; ++level) {
                dir += "/l" + std::to_string(level);
                mkdir(dir.c_str(), 0755);
            }
            dir = root;
            for (long level = 1; level <= folder + 1 && level <= 10; ++level)
                dir += "/l" + std::to_string(level);
            inFolder = folder < 9 ? (total + 9) / 10 : total;
        } else {
            // d0/e3/f7: three levels, ten folders per level.
            dir += "/d" + std::to_string(folder / 100);
            mkdir(dir.c_str(), 0755);
            dir += "/e" + std::to_string((folder / 10) % 10);
            mkdir(dir.c_str(), 0755);
            dir += "/f" + std::to_string(folder % 10);
            mkdir(dir.c_str(), 0755);
        }
        for (long i = 0; i < inFolder && made < total; ++i, ++made) {
            std::string path = dir + "/file" + std::to_string(i) + ext[i % 10];
            std::string body = "content of " + path + "\n";
            if (awkward && i % 8 == 0) {
                path = dir + "/blob" + std::to_string(i);
                body.assign(600 + i * 7, '\0');
                for (size_t k = 0; k < body.size(); ++k)
                    body[k] = char((k * 131 + size_t(i) * 17 + size_t(made)) % 251);
            } else if (awkward && i % 8 == 1) {
                path = dir + "/lib" + std::to_string(i) + ".dll";
                body = std::string("MZ\x90\0\3\0\0\0", 8) + std::string(500, '\x01');
            }
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                std::perror(path.c_str());
                return 1;
            }
            if (write(fd, body.data(), body.size()) < 0) {
                std::perror(path.c_str());
                return 1;
            }
            close(fd);
        }
    }
    return 0;
}

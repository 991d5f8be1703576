// Creates a tree of N small files for the benchmarks: folders of 100 files,
// nested a few levels deep, with a mix of extensions.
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_maketree DIR N\n");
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
        // d0/d0_3/d0_3_7: three levels, ten folders per level.
        std::string dir = root + "/d" + std::to_string(folder / 100);
        mkdir(dir.c_str(), 0755);
        dir += "/e" + std::to_string((folder / 10) % 10);
        mkdir(dir.c_str(), 0755);
        dir += "/f" + std::to_string(folder % 10);
        mkdir(dir.c_str(), 0755);
        for (int i = 0; i < 100 && made < total; ++i, ++made) {
            const std::string path = dir + "/file" + std::to_string(i) + ext[i % 10];
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                std::perror(path.c_str());
                return 1;
            }
            const std::string body = "content of " + path + "\n";
            if (write(fd, body.data(), body.size()) < 0) {
                std::perror(path.c_str());
                return 1;
            }
            close(fd);
        }
    }
    return 0;
}

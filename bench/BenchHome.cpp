// The benchmarks run with HOME at a fresh temporary folder. The editor reads its settings folder
// (Documents/KORVAL/VEK: theme and window width) under HOME and creates it when missing: a benchmark
// must neither leave that folder in the user's Documents nor measure the theme or width saved there.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h> // mkdtemp

namespace
{
class TemporaryHome
{
public:
    TemporaryHome()
    {
        std::error_code error;
        auto pattern = (std::filesystem::temp_directory_path (error) / "ferrin-bench-home-XXXXXX").string();
        if (! error && mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            setenv ("HOME", folder.c_str(), 1);
        }
    }

    ~TemporaryHome()
    {
        std::error_code error;
        if (! folder.empty())
            std::filesystem::remove_all (folder, error);
    }

private:
    std::string folder;
};

// Set before main, so that nothing of the run sees the user's own HOME.
const TemporaryHome temporaryHome;
} // namespace

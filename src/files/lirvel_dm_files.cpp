#include "files/lirvel_dm_files.h"

#include "util/lirvel_host.h"
#include "util/lirvel_text.h"

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

Tdm_files* dm_files = nullptr;

bool HasExtension(std::string_view name, std::string_view lowerExtension)
{
    // An extension holds neither "." nor "/" after its dot: a name that ends in it has its last
    // dot there, with no "/" after it.
    return name.size() >= lowerExtension.size() &&
           SameTextAscii(name.substr(name.size() - lowerExtension.size()), lowerExtension);
}

void Tdm_files::DataModuleCreate()
{
    FilesList = std::make_unique<TMyList<TFilesListItem>>();
}

void Tdm_files::DataModuleDestroy()
{
    FilesList.reset();
}

int Tdm_files::IndexOf(const std::string& path) const
{
    for (int i = 0; i < FilesList->Count(); ++i)
        if (FilesList->Items(i)->FileName == path)
            return i;
    return -1;
}

void Tdm_files::ScanFolder(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        AbsentFolders.push_back(folder); // a folder that cannot be read adds nothing
        return;
    }
    // Every entry is looked at relative to the open folder: a folder of a hundred thousand books
    // costs one status call per entry and a path only for the books kept.
    const int dirFd = ::dirfd(dir);
    const int before = FilesList->Count();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Only names with a dot match the search, and "." and ".." are not entries of the folder.
        if (name == "." || name == ".." || name.find('.') == std::string_view::npos)
            continue;
        struct stat st
        {
        };
        // Links are followed, as the ordinary status call does.
        if (::fstatat(dirFd, entry->d_name, &st, 0) != 0)
            continue; // an entry whose status cannot be read is not returned
        AppHost().ProcessMessages();
        if (!HasExtension(name, ".fb2") && !HasExtension(name, ".zip"))
            continue;
        auto item = std::make_unique<TFilesListItem>();
        item->FileName.reserve(folder.size() + 1 + name.size());
        item->FileName.append(folder).append(1, '/').append(name);
        item->Changed = UnixTimeToDateTime(st.st_mtime);
        FilesList->Add(std::move(item));
    }
    ::closedir(dir);
    if (FilesList->Count() == before)
        AbsentFolders.push_back(folder);
}

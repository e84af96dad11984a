#pragma once

#include "util/lirvel_xml_outline.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The settings and the configuration file that keeps them with the whole catalogue.
class TdmParams
{
  public:
    TdmParams() = default;
    TdmParams(const TdmParams&) = delete;
    TdmParams& operator=(const TdmParams&) = delete;

    // Derives the configuration file's path, removes what saves killed part-way left beside it,
    // loads it when it exists, and opens the settings when no folder is configured. A failure of
    // the load leaves here after the file that failed has been marked to be kept (see
    // KeptCopyName), or, when the file could not be read at all, to be left alone.
    void DataModuleCreate();
    // Writes the configuration file; the application calls it at its end, before the data
    // modules are released, and reports its failure. Writes nothing, silently, when the load could
    // not read the file: the load has reported it already.
    void DataModuleDestroy();

    // Reads the configuration file into the settings and the catalogue, then builds the tree.
    void LoadConfig();
    // LoadConfig without the tree: the file's sections applied in document order, then the new
    // books read.
    void ReadConfig();
    // Fails with an EFileError naming ConfigFileName when the file cannot be written, when it is
    // read-only, and when the load could not read it (such a file is never replaced).
    void SaveConfig();

    void ReadParameters(const TXmlOutline::TNode& section);
    void ReadMainForm(const TXmlOutline::TNode& section);
    void ReadFolders(const TXmlOutline::TNode& section);

    // The whole text of the configuration file as SaveConfig writes it.
    std::string ConfigText() const;

    // After a failed load: where the file that failed to load is kept before the first save
    // replaces it. Empty when the load succeeded.
    const std::string& KeptCopyName() const { return FKeptCopyName; }

    std::string ConfigFileName;
    std::string ExeReader;
    // Whether ExeReader names an existing entry of any kind (a folder too): the one test that both
    // enables the card's open button and lets a book be opened.
    bool ReaderExists() const;
    std::vector<std::string> Folders;

    // The largest configuration file that is read. The catalogue of 300,000 books takes about
    // 150 MB; a file many times larger is none that this program wrote, and reading it whole would
    // only exhaust the memory.
    static constexpr std::uint64_t MaxConfigSize = std::uint64_t(1) << 30;

  private:
    void KeepFailedFile();
    void RemoveStaleTemporaryFiles() const;
    std::string ReadConfigText();

    std::string FKeptCopyName;
    bool FCopyKept = false;
    // The load could not read the file at all: it is left as it is.
    bool FLeftAlone = false;
};

extern TdmParams* dmParams;

// The configuration file of an executable: its path with the file name's extension (from the
// last "." after the last "/") replaced by ".xml".
std::string ConfigPathFor(const std::string& exePath);
// The running executable's full path, links resolved.
std::string ExecutablePath();
// Where ExecutablePath looks; a test points it at a folder of its own (empty restores the system's).
void SetExecutablePathProvider(std::function<std::string()> provider);

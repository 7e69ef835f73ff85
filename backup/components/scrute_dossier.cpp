#include "backup/components/scrute_dossier.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/file_find.h"
#include "platform/core/file_mask.h"
#include "platform/core/paced_pump.h"

namespace backup {

namespace {

// A mask begins and ends with a blank only as the list was typed ("*.txt; *.doc"): no file
// name such a mask is meant for does.
std::string_view withoutBlanks(std::string_view mask) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!mask.empty() && blank(mask.front())) mask.remove_prefix(1);
  while (!mask.empty() && blank(mask.back())) mask.remove_suffix(1);
  return mask;
}

std::vector<std::string> splitMasks(const std::string& filtre) {
  std::vector<std::string> masks;
  std::size_t start = 0;
  while (start < filtre.size()) {
    std::size_t end = filtre.find(';', start);
    if (end == std::string::npos) end = filtre.size();
    masks.emplace_back(withoutBlanks(std::string_view(filtre).substr(start, end - start)));
    start = end + 1;
  }
  return masks;
}

}  // namespace

// One walk's settings and events, copied once OnExecute has run (it may still set them up):
// a handler, or a window event run by the pump, may then change the component or start
// another walk without disturbing this one.
struct TScruteDossier::Walk {
  TScruteDossier& sender;
  std::vector<std::string> masks;
  bool recurse;
  int maxDepth;
  TScruteEvent onFichier;
  TScruteEvent onDossier;
  TScruteErreurEvent onErreur;
  std::function<void()> pump;

  void pumpOnce() const {
    if (pump) pump();
  }

  void scanFolder(int depth, std::string folder) const {
    if (maxDepth >= 0 && depth > maxDepth) return;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // The whole listing is read and closed here, before any handler runs or any
    // subfolder is opened, so a deep tree never holds more than one descriptor.
    int error = 0;
    const auto entries = platform::listFolder(folder.empty() ? "/" : folder, &error);
    // A folder left out must be said: silence would pass a partial backup for a whole one.
    if (error != 0 && onErreur) onErreur(sender, folder.empty() ? "/" : folder, error);
    scanFiles(folder, entries);
    for (const auto entry : entries) {
      // Links to folders are never entered: they loop or lead out of the chosen tree.
      if (entry.kind != platform::FindKind::Folder) continue;
      const std::string sub = folder + "/" + std::string(entry.name);
      if (onDossier) onDossier(sender, sub);
      if (recurse) scanFolder(depth + 1, sub);
      pumpOnce();
    }
  }

  void scanFiles(const std::string& folder, const platform::FolderListing& entries) const {
    std::string path = folder + "/";
    const std::size_t nameAt = path.size();
    for (const auto& mask : masks) {
      for (const auto entry : entries) {
        if (!platform::matchesFileMask(entry.name, mask)) continue;
        pumpOnce();
        // Only regular files: reading a FIFO, socket or device would hang or fill a backup.
        if (entry.kind != platform::FindKind::File || !onFichier) continue;
        sender.fichierVu_ = {entry.size, entry.modified};
        path.replace(nameAt, std::string::npos, entry.name);
        onFichier(sender, path);
      }
    }
  }
};

TScruteDossier::TScruteDossier() : Pump(platform::pumpWindows) {}

void TScruteDossier::Execute() {
  // Each event is copied before it runs, so a handler may reassign it safely.
  if (const TScruteNotifyEvent onExecute = OnExecute) onExecute(*this);
  const Walk walk{*this, splitMasks(Filtre), SousDossier, MaxPenetration, OnFichier, OnDossier, OnErreur, Pump};
  walk.scanFolder(0, Dossier);
  if (const TScruteNotifyEvent onFin = OnFinExecute) onFin(*this);
}

}  // namespace backup

#pragma once
// Every road by which a folder that is not under the card's own mount point still writes
// onto the card: a FUSE file system serving the card's device or its image, an overlay
// whose upper folder lies on the card, a loop device stacked on the card's device, the
// card's image by another name (a hard link, a path through a bind mount), and the card
// mounted again over a file system mounted inside it. Built on real mounts; needs root,
// loop devices, overlayfs and, for the FUSE roads, fusefat. Roads the machine cannot make
// are left out and named in Missing(); all are undone when the fixture goes.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LoopMount.h"

namespace fixtures {

struct TCardRoute {
  std::string Name;         // for the test's messages
  std::string Card;         // the card as the user names it: its device or its image
  std::string Destination;  // a folder not made yet that would lie on the card
  std::string Image;        // the card's image file, whose bytes must not change
};

class TCardRoutes {
 public:
  explicit TCardRoutes(const std::filesystem::path& scratch)
      : Scratch(scratch), Card(scratch / "card") {
    namespace fs = std::filesystem;
    for (const char* folder : {"card", "images", "bound", "links", "lower", "overlay", "stacked",
                               "fuse-device", "fuse-image", "elsewhere"}) {
      fs::create_directories(scratch / folder);
    }
    Volume = std::make_unique<TLoopMount>(ExtImage(), Card.string());
    if (!Volume->Ready()) return;
    fs::create_directories(Card / "upper");
    fs::create_directories(Card / "work");
    fs::create_directories(Card / "tmp");
    ::sync();
    AddOverlay();
    AddStackedLoop();
    AddOtherNames();
    AddShadowedMount();
    AddFuse();
  }

  ~TCardRoutes() {
    for (auto place = Mounted.rbegin(); place != Mounted.rend(); ++place) {
      if (!Run("umount " + Quoted(*place))) Run("umount -l " + Quoted(*place));
    }
    for (auto loop = Loops.rbegin(); loop != Loops.rend(); ++loop)
      Run("losetup -d " + Quoted(*loop));
  }

  TCardRoutes(const TCardRoutes&) = delete;
  TCardRoutes& operator=(const TCardRoutes&) = delete;

  bool Ready() const { return Volume->Ready(); }
  std::string Why() const { return Volume->Why(); }
  const std::vector<TCardRoute>& Routes() const { return Made; }
  // The roads the machine could not make, and why; empty when all were made.
  const std::string& Missing() const { return Unmade; }
  // A folder on another drive, for the control case.
  std::string Elsewhere() const { return (Scratch / "elsewhere").string(); }

  // The image file's bytes, to compare before and after.
  static std::string Contents(const std::string& image) {
    ::sync();
    std::ifstream file(image, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  std::string ExtImage() const { return (Scratch / "images" / "card.img").string(); }
  std::string FatImage() const { return (Scratch / "images" / "fat.img").string(); }

  void Add(const std::string& name, const std::string& card, const std::filesystem::path& folder,
           const std::string& image) {
    Made.push_back({name, card, (folder / "recovered").string(), image});
  }

  void Lack(const std::string& what) { Unmade += (Unmade.empty() ? "" : "; ") + what; }

  bool Mount(const std::string& command, const std::filesystem::path& place) {
    if (!Run(command + " " + Quoted(place.string()))) return false;
    Mounted.push_back(place.string());
    return true;
  }

  // Both names of the card: its loop device and its image.
  void AddBoth(const std::string& name, const std::filesystem::path& folder) {
    Add(name + ", the card named by its device", Volume->Device(), folder, ExtImage());
    Add(name + ", the card named by its image", ExtImage(), folder, ExtImage());
  }

  void AddOverlay() {
    const std::string options = "lowerdir=" + (Scratch / "lower").string() +
                                ",upperdir=" + (Card / "upper").string() +
                                ",workdir=" + (Card / "work").string();
    if (Mount("mount -t overlay overlay -o " + Quoted(options), Scratch / "overlay")) {
      AddBoth("an overlay whose upper folder lies on the card", Scratch / "overlay");
    } else {
      Lack("overlayfs cannot be mounted");
    }
  }

  void AddStackedLoop() {
    const std::string stacked = Output("losetup --find --show " + Quoted(Volume->Device()));
    if (stacked.empty()) return Lack("no loop device to stack on the card's");
    Loops.push_back(stacked);
    if (Mount("mount " + Quoted(stacked), Scratch / "stacked")) {
      AddBoth("a loop device stacked on the card's device", Scratch / "stacked");
    } else {
      Lack("cannot mount the stacked loop device");
    }
  }

  void AddOtherNames() {
    const std::string link = (Scratch / "links" / "card-link.img").string();
    if (::link(ExtImage().c_str(), link.c_str()) == 0) {
      Add("the card's image by a hard link", link, Card, ExtImage());
    } else {
      Lack("cannot hard-link the image");
    }
    if (Mount("mount --bind " + Quoted((Scratch / "images").string()), Scratch / "bound")) {
      Add("the card's image by a path through a bind mount",
          (Scratch / "bound" / "card.img").string(), Card, ExtImage());
    } else {
      Lack("cannot bind-mount the image's folder");
    }
  }

  // A tmpfs mounted inside the card, then the card mounted again over it: what lies under
  // the card's mount point is the card's own again.
  void AddShadowedMount() {
    if (Mount("mount -t tmpfs none", Card / "tmp") &&
        Mount("mount --bind " + Quoted(Card.string()), Card)) {
      AddBoth("the card mounted again over a tmpfs inside it", Card / "tmp");
    } else {
      Lack("cannot mount the card again over a tmpfs");
    }
  }

  // A FAT card of its own, which only FUSE mounts here: through its loop device and as the
  // image file itself.
  void AddFuse() {
    if (!Run("command -v fusefat")) return Lack("fusefat is not installed");
    if (!Run("truncate -s 8M " + Quoted(FatImage())) || !Run("mkfs.vfat " + Quoted(FatImage())))
      return Lack("cannot make a FAT image (mkfs.vfat)");
    const std::string loop = Output("losetup --find --show " + Quoted(FatImage()));
    if (loop.empty()) return Lack("no loop device for the FAT image");
    Loops.push_back(loop);
    if (!Mount("fusefat -o rw+ " + Quoted(loop), Scratch / "fuse-device") ||
        !Mount("fusefat -o rw+ " + Quoted(FatImage()), Scratch / "fuse-image")) {
      return Lack("fusefat cannot mount here");
    }
    for (const std::string& card : {loop, FatImage()}) {
      Add("fusefat serving the card's device, the card named " + card, card,
          Scratch / "fuse-device", FatImage());
      Add("fusefat serving the card's image, the card named " + card, card, Scratch / "fuse-image",
          FatImage());
    }
  }

  const std::filesystem::path Scratch;
  const std::filesystem::path Card;
  std::unique_ptr<TLoopMount> Volume;
  std::vector<std::string> Mounted;
  std::vector<std::string> Loops;
  std::vector<TCardRoute> Made;
  std::string Unmade;
};

}  // namespace fixtures

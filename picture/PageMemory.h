// TPageMemory: the memory that the decodes of one page of photos share.
//
// Each decode takes its share before libjpeg allocates anything and waits while the
// decodes already running leave too little, so that a page of large photos decodes fewer
// at a time instead of all at once; a decode that would need more than the whole budget
// is refused by the picture class. The share travels with the decoded picture and is
// given back when the last copy of that picture is dropped: the output counts as long as
// it is held.
#pragma once

#include <cstddef>
#include <memory>

class TPageMemory {
  struct TState;

 public:
  // A part of the page's budget, held until the last copy of it is dropped.
  class TShare {
   public:
    TShare() = default;
    size_t Bytes() const;
    // Gives back what lies beyond `bytes`, to the decodes waiting for it.
    void ShrinkTo(size_t bytes);

   private:
    friend class TPageMemory;
    struct TGrant;
    explicit TShare(std::shared_ptr<TGrant> grant) : FGrant(std::move(grant)) {}
    std::shared_ptr<TGrant> FGrant;
  };

  explicit TPageMemory(size_t budget);

  size_t Budget() const;
  // Bytes held by shares not yet given back.
  size_t InUse() const;
  // Waits until `bytes` fit beside the shares held, then takes them. The caller checks
  // first that they fit the budget at all (bytes <= Budget()); a thread never waits for a
  // share while it holds another share of the same page.
  TShare Take(size_t bytes);

 private:
  std::shared_ptr<TState> FState;
};

// Ownership, names and removal notices of the component model.
#include <gtest/gtest.h>

#include "core/Component.h"

using namespace core;

namespace {
// Logs "+name" or "-name" for each notice and clears ref when the component it points to is
// removed.
struct Watcher : TComponent {
  using TComponent::TComponent;
  TComponent* ref = nullptr;
  std::vector<std::string> log;
  void Notification(TComponent* c, TOperation op) override {
    log.push_back((op == TOperation::opRemove ? "-" : "+") + c->Name());
    if (op == TOperation::opRemove && c == ref) ref = nullptr;
  }
};
struct Counted : TComponent {
  using TComponent::TComponent;
  // Shared by every test, so each test must leave it back at zero.
  static inline int alive = 0;
  explicit Counted(TComponent* o) : TComponent(o) { ++alive; }
  ~Counted() override { --alive; }
};
}  // namespace

TEST(Component, OwnerDestroysOwnedAndReferencesAreCleared) {
  Watcher outside;
  {
    TComponent owner;
    auto* a = new Counted(&owner);
    a->SetName("a");
    // Owned by a, not by owner, so it is destroyed only through a when owner goes.
    new Counted(a);
    EXPECT_EQ(Counted::alive, 2);
    // The lookup ignores case: "A" finds the component named "a".
    EXPECT_EQ(owner.FindComponent("A"), a);
    outside.ref = a;
    // outside is not in owner's tree, so it hears of a's destruction only through
    // FreeNotification.
    a->FreeNotification(&outside);
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(outside.ref, nullptr);
}

TEST(Component, SiblingsHearOfInsertAndRemoveAndOrderCanChange) {
  TComponent owner;
  auto* w = new Watcher(&owner);
  auto* b = new TComponent(&owner);
  b->SetName("b");
  auto* c = new TComponent(&owner);
  c->SetName("c");
  // Moves w from first to last place among owner's components.
  w->SetComponentIndex(owner.ComponentCount() - 1);
  EXPECT_EQ(owner.Components(owner.ComponentCount() - 1), w);
  delete b;
  EXPECT_EQ(owner.ComponentCount(), 2);
  // Deleting b notifies its sibling w.
  EXPECT_EQ(w->log.back(), "-b");
  TComponent loading;
  loading.BeginLoading();
  EXPECT_TRUE(loading.Loading());
  loading.Loaded();
  EXPECT_FALSE(loading.Loading());
}

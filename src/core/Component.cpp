// The component model: ownership, names and removal notices.
#include "core/Component.h"

#include <algorithm>

#include "core/Text.h"

namespace core {

// Joining the owner sends opInsert to the owner's other components and then to the owner.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set first so that Notification overrides called during teardown see Destroying() as true.
  destroying_ = true;
  // Components that asked for notices drop their references first.
  while (!notifies_.empty()) {
    // The link is dropped on both sides before the notice. During its Notification the other
    // component no longer finds this one in its list and cannot call back into it.
    TComponent* c = notifies_.back();
    notifies_.pop_back();
    auto& back = c->notifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  // Owned components are removed and deleted last first. Each removal sends opRemove to the
  // remaining owned components and to this one.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    RemoveComponent(c);
    delete c;
  }
  // Leaving the owner tells the owner's other components and the owner that this one is gone.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
  name_ = name;
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& v = owner_->components_;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TComponent::SetComponentIndex(int index) {
  if (!owner_) return;
  auto& v = owner_->components_;
  auto it = std::find(v.begin(), v.end(), this);
  if (it == v.end()) return;
  v.erase(it);
  // The clamp is applied after the erase: -1 becomes 0, and any index past the end puts the
  // component last.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name never matches, so an unnamed component cannot be found by name.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  // A component has at most one owner, so it is taken from its old owner, with opRemove notices,
  // before it joins this one.
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  c->owner_ = this;
  NotifyAll(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  // Removing a component this one does not own does nothing and sends no notice.
  if (it == components_.end()) return;
  NotifyAll(c, TOperation::opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), c));
  c->owner_ = nullptr;
}

void TComponent::NotifyAll(TComponent* c, TOperation op) {
  // A copy: a notice may change the list.
  std::vector<TComponent*> copy = components_;
  // The inserted or removed component is not told about itself, and the owner hears last.
  for (TComponent* other : copy)
    if (other != c) other->Notification(c, op);
  Notification(c, op);
}

// Links are kept both ways and without duplicates, so each side gets one opRemove when the other
// is destroyed.
void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(notifies_.begin(), notifies_.end(), other) == notifies_.end())
    notifies_.push_back(other);
  if (std::find(other->notifies_.begin(), other->notifies_.end(), this) == other->notifies_.end())
    other->notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  notifies_.erase(std::remove(notifies_.begin(), notifies_.end(), other), notifies_.end());
  auto& back = other->notifies_;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::BeginLoading() {
  loading_ = true;
}

void TComponent::Loaded() {
  loading_ = false;
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace core

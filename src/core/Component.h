// TComponent: the component model (owner, Name, owned components, removal notices, loading state).
#pragma once

#include <string>
#include <vector>

namespace core {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  // The owner, when given, takes the new component and destroys it with itself.
  explicit TComponent(TComponent* owner = nullptr);
  // Destroys the owned components (last first), then tells every component that asked for
  // removal notices, and the owner's other components, that this one is gone.
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Virtual so that a component can check or act on a new name (the database registry does).
  virtual void SetName(const std::string& name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(i); }
  int ComponentIndex() const;
  // Moves this component to position `index` among its owner's components.
  void SetComponentIndex(int index);
  // The owned component of that name (letter case ignored), or null.
  TComponent* FindComponent(const std::string& name) const;

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Asks for a Notification(this, opRemove) on `other` when this component is destroyed,
  // and the other way round.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // Loading state: a component being read from its stored form; Loaded ends it.
  bool Loading() const { return loading_; }
  bool Destroying() const { return destroying_; }
  void BeginLoading();
  virtual void Loaded();

 protected:
  // Told when `c` is inserted into or removed from this component's owner, or destroyed while
  // this component asked for notices. Override to clear references.
  virtual void Notification(TComponent* c, TOperation op);
  void SetDestroying() { destroying_ = true; }

 private:
  void NotifyAll(TComponent* c, TOperation op);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> notifies_;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace core

// Component base classes.
#pragma once

// The root of every component: a non-copyable object with a virtual destructor. Components are
// referred to (event senders, owners), never copied.
class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
};

// Base of every network component. Each one holds a usage of the global socket stack (GStack) for
// its whole life: the first network component brings the stack up, the last one takes it down.
class TIdComponent : public TComponent {
 public:
  TIdComponent();
  ~TIdComponent() override;
};

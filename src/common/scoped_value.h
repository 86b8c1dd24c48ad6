#pragma once
// A variable (usually a thread's) set for as long as a scope runs and given back its earlier
// value when the scope ends, also when it ends by an exception.

namespace cfq {

template <class T>
class TScoped_Value {
 public:
  TScoped_Value(T& place, T value) : place_(place), saved_(place) { place_ = value; }
  ~TScoped_Value() { place_ = saved_; }
  TScoped_Value(const TScoped_Value&) = delete;
  TScoped_Value& operator=(const TScoped_Value&) = delete;

 private:
  T& place_;
  T saved_;
};

}  // namespace cfq

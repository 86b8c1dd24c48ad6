/*
 * App() returns one function-local static TApp_State, built on first call.
 */
#include "ui/qt_globals.h"

namespace cfq {

TApp_State& App() {
  static TApp_State state;
  return state;
}

}  // namespace cfq

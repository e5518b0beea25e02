/*
 * Each network component holds one stack usage from construction to destruction.
 */
#include "IdComponent.h"

#include "IdStack.h"

TIdComponent::TIdComponent() {
  TIdStack::IncUsage();
}

TIdComponent::~TIdComponent() {
  TIdStack::DecUsage();
}

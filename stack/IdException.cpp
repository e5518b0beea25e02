/*
 * Builds the fixed messages of the parameterless exceptions from the resource texts, and formats
 * the buffer-too-short message from its three positions.
 */
#include "IdException.h"

#include <cstdio>

#include "IdResourceStrings.h"

EIdConnClosedGracefully::EIdConnClosedGracefully()
    : EIdSilentException(std::string(RSConnectionClosedGracefully)) {}

EIdLookupAbandoned::EIdLookupAbandoned() : EIdSilentException(std::string(RSLookupAbandoned)) {}

EIdPackageSizeTooBig::EIdPackageSizeTooBig()
    : EIdSocketHandleError(std::string(RSPackageSizeTooBig)) {}

EIdNotAllBytesSent::EIdNotAllBytesSent() : EIdSocketHandleError(std::string(RSNotAllBytesSent)) {}

namespace {

std::string BufferTooShortText(std::uint64_t ANeeded, std::uint64_t AIndex,
                               std::uint64_t AAvailable) {
  char text[128];
  // The resource text is a view over a string literal, so data() ends in a null and snprintf can
  // read it as a format; its three %llu take the casts below, and a message longer than 127
  // characters is cut short instead of overrunning text.
  std::snprintf(text, sizeof text, RSBufferTooShort.data(),
                static_cast<unsigned long long>(ANeeded), static_cast<unsigned long long>(AIndex),
                static_cast<unsigned long long>(AAvailable));
  return text;
}

}  // namespace

EIdBufferTooShort::EIdBufferTooShort(std::uint64_t ANeeded, std::uint64_t AIndex,
                                     std::uint64_t AAvailable)
    : EIdException(BufferTooShortText(ANeeded, AIndex, AAvailable)) {}

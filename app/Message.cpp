/*
 * Looks texts up through one shared function pointer, loaded once per call so the null check and
 * the call agree.
 */
#include "app/Message.h"

#include <atomic>

namespace quadrel::app {
namespace {

std::atomic<Translator> installed{nullptr};

}  // namespace

void SetTranslator(Translator translator) {
  installed = translator;
}

std::string Translate(Message message) {
  const Translator translator = installed.load();
  return translator != nullptr ? translator(message) : std::string(message.japanese);
}

}  // namespace quadrel::app

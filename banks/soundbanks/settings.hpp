#pragma once
// The soundbank setting that is not the user's to choose in the page: the passphrase of banks of
// kind "factory". It is a secret of the program: never logged, shown or answered to the page.
#include <string>

namespace tamberline::banks {

// The environment's TAMBERLINE_FACTORY_PASSPHRASE when set and not empty, else its default; read once.
const std::string& factory_passphrase();

}  // namespace tamberline::banks

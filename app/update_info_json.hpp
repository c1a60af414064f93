/*
 * Offers the JSON form of an update answer to callers.
 */
#pragma once
#include <string>

#include "app/update_check.hpp"

namespace tamberline::app {

std::string write_update_info_json(const UpdateInfo& info);

}  // namespace tamberline::app

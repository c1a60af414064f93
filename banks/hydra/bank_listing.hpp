#pragma once
// What the .hydra banks in the bank folder hold, answered as JSON without converting anything.
// Every call reads all banks afresh; one unreadable bank fails the whole answer.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tamberline::banks::hydra {

// [{"bank","slot","name","category","mood","designer"}, ...] over every patch of every bank.
std::expected<std::string, std::string> list_patches_task(const std::optional<std::filesystem::path>& bank_folder);

// [{"name","patches":[{"index","name"}, ...]}, ...], one per bank, also for a bank without patches.
std::expected<std::string, std::string> list_patch_banks_task(const std::optional<std::filesystem::path>& bank_folder);

}  // namespace tamberline::banks::hydra

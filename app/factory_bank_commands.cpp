#include "app/factory_bank_commands.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include "app/patch_progress_events.hpp"
#include "audio/thread_name.hpp"
#include "banks/factory/install.hpp"
#include "banks/factory/rebuild.hpp"
#include "host/lossy_utf8.hpp"

namespace tamberline::app {

namespace {

void report_done_progress(void* context, std::uint64_t done, std::uint64_t total) {
    emit_patch_progress(static_cast<audio::FrontendEvents*>(context), "done", done, total);
}

}  // namespace

void generate_factory_bank(AppState& state, CommandRequest& request) {
    const auto handle = event_handle(*state.app_handle_slot);
    banks::BankReport report =
        banks::rebuild_factory_bank(building_progress(handle.get()), {handle.get(), report_done_progress});
    report.outDir = host::lossy_utf8(report.outDir);
    for (std::string& error : report.errors) error = host::lossy_utf8(error);
    request.answer_json(banks::write_bank_report(report));
}

void start_factory_bank_thread(std::stop_token stop) {
    try {
        std::thread([stop] {
            audio::set_current_thread_name("tamberline-factory-bank");
            try {
                banks::factory_bank_thread(stop);
            } catch (const std::exception&) {
                // Nobody waits for this thread, and the lock is free again: the next listing retries.
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the first listing installs the bank.
    }
}

}  // namespace tamberline::app

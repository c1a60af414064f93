#include "app/factory_bank_commands.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include "app/background_priority.hpp"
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

std::jthread start_factory_bank_thread(std::stop_token stop) {
    try {
        return std::jthread([stop](std::stop_token own) {
            audio::set_current_thread_name("tamberline-factory-bank");
            // A first start's install would otherwise take half the processor from the page starting up.
            lower_current_thread_priority();
            std::stop_source either;
            const std::stop_callback by_program(stop, [&either] { either.request_stop(); });
            const std::stop_callback by_owner(own, [&either] { either.request_stop(); });
            try {
                banks::factory_bank_thread(either.get_token());
            } catch (const std::exception&) {
                // The lock is free again: the next listing retries.
            }
        });
    } catch (const std::system_error&) {
        return {};  // no thread: the first listing installs the bank
    }
}

}  // namespace tamberline::app

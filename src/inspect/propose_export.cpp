/*
 * Runs a proposal behind a C entry point. It checks and parses the configuration text, runs
 * propose over the packets for the requested span, appends the proposed input to the parsed
 * document, and returns the exported document and the firings as one JSON text. An ordinary
 * exception becomes an {"ok": false} answer with its message. Running out of memory, or any
 * failure while dumping, gives "{}".
 */
#include "inspect/propose_export.hpp"

#include <string>

#include "config/config.hpp"
#include "inspect/json.hpp"
#include "inspect/propose.hpp"

const char* tova_inspect_propose(const char* configuration, const tova_frame_packet* packets, uint32_t count,
                                 int64_t from_ms, int64_t to_ms, const char* id) {
    // Thread-local, so the returned pointer stays valid after the return until this thread's next
    // call overwrites it.
    static thread_local std::string result;
    using tova::inspect::Json;
    try {
        Json answer;
        try {
            if (configuration == nullptr || id == nullptr || (packets == nullptr && count > 0)) {
                throw std::invalid_argument("a configuration, an id and the packets are needed");
            }
            tova::Configuration document = tova::parse_configuration(configuration);
            tova::inspect::ProposeOptions options;
            options.from_ms = from_ms;
            options.to_ms = to_ms;
            options.id = id;
            // Copies the packets into a vector; when count is 0, the null pointer gives an empty
            // range.
            const tova::inspect::Packets source(packets, packets + count);
            const tova::inspect::Proposal proposal = tova::inspect::propose(source, {}, options, document);
            document.inputs.push_back(proposal.input);
            answer = {{"ok", true},
                      {"configuration", tova::export_configuration(document)},
                      {"firings", proposal.source},
                      {"fires_in_span", proposal.fires_in_span}};
        } catch (const std::bad_alloc&) {
            // Passed on to the outer handler, which answers "{}" rather than building a message.
            throw;
        } catch (const std::exception& error) {
            answer = {{"ok", false}, {"message", error.what()}};
        }
        // The replace handler puts a substitute for invalid UTF-8 in messages or ids instead of
        // throwing.
        result = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        result = "{}";
    }
    return result.c_str();
}

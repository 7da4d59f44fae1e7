// `tova check`: the library's verdict on each configuration file, with the
// place of the fault and the accepted values (inspect/check.hpp).
#include <nlohmann/json.hpp>

#include "files.hpp"
#include "inspect/check.hpp"
#include "terminal.hpp"
#include "tool.hpp"

namespace tova::tool {

int check(const std::vector<std::string>& paths, bool json, std::ostream& out) {
    int status = exit_ok;
    for (const std::string& path : paths) {
        const FileText file = read_configuration_file(path);
        inspect::ConfigurationCheck verdict;
        if (file.text) {
            verdict = inspect::check_configuration(*file.text);
        } else {
            verdict.message = file.error;
        }
        if (!verdict.ok) status = exit_failed;
        if (json) {
            nlohmann::ordered_json line{{"file", path}};
            line.update(inspect::to_json(verdict));
            // ASCII only, like the replay's JSON lines: safe on a terminal.
            out << line.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        } else if (!file.text) {
            // The message names the file already.
            out << printable(file.error) << '\n';
        } else {
            out << printable(path + ": " + inspect::describe(verdict)) << '\n';
        }
    }
    return status;
}

}  // namespace tova::tool

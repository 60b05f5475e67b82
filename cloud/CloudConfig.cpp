/*
 * Turns the server's configuration file and command-line flags into a CloudConfig, and renders the
 * help text. One static option table drives all three: each entry's apply function checks a value
 * and stores it, readConfigFile and parseCommandLine both look keys up in it, and helpText lists
 * it in table order. parseCommandLine reads every --config file before any flag. Flags therefore
 * overwrite single-valued settings from the file, while providers from both sources accumulate.
 */
#include "cloud/CloudConfig.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarnwick::cloud {

namespace {

// One setting, usable both as a file key and as a long flag. apply returns false to reject the
// value, and the apply of a switch ignores the text it is given.
struct Option {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* help;
    std::function<bool(CloudConfig&, const std::string&)> apply;
};

// Accepts only text that from_chars consumes completely and that is at least minimum: "12x", ""
// and, with minimum 1, "0" are all rejected. out is written only on success, so a rejected value
// leaves the field as it was.
template <class Number>
bool parseNumber(const std::string& text, Number& out, Number minimum) {
    Number value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum) return false;
    out = value;
    return true;
}

// Empty pieces are dropped, so repeated separators collapse: "a  b" split on ' ' gives {"a", "b"},
// and "," split on ',' gives nothing.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// "ID ISSUER CLIENT_ID[,CLIENT_ID…] [nonce]"
bool parseProvider(const std::string& text, ProviderConfig& out) {
    auto words = splitOn(text, ' ');
    if (words.size() < 3 || words.size() > 4) return false;
    if (words.size() == 4 && words[3] != "nonce") return false;
    out = {words[0], words[1], splitOn(words[2], ','), words.size() == 4};
    // A client list made only of commas splits to nothing and is rejected here.
    return !out.clientIds.empty();
}

// Built on the first call and returned by reference afterwards. Its order is the order of the help
// text.
const std::vector<Option>& options() {
    static const std::vector<Option> table = {
        {"db", "URL", "sqlite:PATH (default sqlite:tarnwick-cloud.db) or postgresql://…",
         [](CloudConfig& c, const std::string& v) {
             // Only the scheme prefix is checked; the rest of the URL is stored as given.
             if (v.rfind("sqlite:", 0) != 0 && v.rfind("postgresql://", 0) != 0 &&
                 v.rfind("postgres://", 0) != 0)
                 return false;
             c.database = v;
             return true;
         }},
        {"listen", "HOST:PORT", "address to listen on (default 127.0.0.1:8750; port 0 picks one)",
         [](CloudConfig& c, const std::string& v) {
             // The last colon splits host from port, so IPv6 works: "[::1]:8750" gives host "::1"
             // and port 8750. A leading colon (no host) is rejected, and port 0 passes so that the
             // server binds any free port.
             const size_t colon = v.rfind(':');
             if (colon == std::string::npos || colon == 0) return false;
             std::string host = v.substr(0, colon);
             if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                 host = host.substr(1, host.size() - 2);
             c.listenHost = host;
             // "70000" parses as a number but fails the upper bound, so the option is rejected.
             return parseNumber(v.substr(colon + 1), c.port, 0) && c.port <= 65535;
         }},
        {"provider", "'ID ISSUER CLIENT_ID[,…] [nonce]'",
         "an OpenID Connect provider; \"nonce\" requires the SHA-256 nonce (repeatable)",
         [](CloudConfig& c, const std::string& v) {
             ProviderConfig provider;
             // Each accepted provider is appended, so providers from the file and from flags all
             // remain.
             if (!parseProvider(v, provider)) return false;
             c.providers.push_back(provider);
             return true;
         }},
        {"tls-cert", "PEM", "certificate chain for HTTPS",
         [](CloudConfig& c, const std::string& v) {
             c.tlsCertificate = v;
             return true;
         }},
        {"tls-key", "PEM", "private key for HTTPS",
         [](CloudConfig& c, const std::string& v) {
             c.tlsKey = v;
             return true;
         }},
        {"allow-anonymous", nullptr, "let clients create anonymous users",
         [](CloudConfig& c, const std::string&) {
             c.allowAnonymous = true;
             return true;
         }},
        {"trust-forwarded-for", nullptr,
         "behind a reverse proxy: count sign-in limits per X-Forwarded-For client",
         [](CloudConfig& c, const std::string&) {
             c.trustForwardedFor = true;
             return true;
         }},
        {"threads", "N", "worker threads (default 64)",
         [](CloudConfig& c, const std::string& v) { return parseNumber(v, c.threads, 1); }},
        {"db-connections", "N", "PostgreSQL connections per process (default 16)",
         [](CloudConfig& c, const std::string& v) {
             return parseNumber(v, c.databaseConnections, 1);
         }},
        {"session-days", "N", "lifetime of a session (default 30)",
         [](CloudConfig& c, const std::string& v) {
             // The type is spelled out because out is int64_t while the literal minimum is int,
             // and template deduction would otherwise conflict; the same holds for size_t below.
             return parseNumber<int64_t>(v, c.sessionDays, 1);
         }},
        {"max-body", "BYTES", "largest request body (default 1048576)",
         [](CloudConfig& c, const std::string& v) {
             // The smallest allowed body limit is 64 bytes.
             return parseNumber<size_t>(v, c.maxBodyBytes, 64);
         }},
        {"read-timeout", "SECONDS", "drop a client silent for this long (default 5)",
         [](CloudConfig& c, const std::string& v) {
             return parseNumber(v, c.readTimeoutSeconds, 1);
         }},
        {"sign-in-burst", "N", "sign-in requests a client address may make at once (default 20)",
         [](CloudConfig& c, const std::string& v) {
             // Read as a whole number of at least 1 and then stored in the double field, so
             // fractional bursts are not accepted.
             int n = 0;
             if (!parseNumber(v, n, 1)) return false;
             c.signInBurst = n;
             return true;
         }},
    };
    return table;
}

// Linear search over the table. An empty name, which a bare argument without "--" produces,
// matches nothing.
const Option* findOption(const std::string& name) {
    for (const auto& option : options())
        if (name == option.name) return &option;
    return nullptr;
}

Status readConfigFile(const std::string& path, CloudConfig& config) {
    std::ifstream file(path);
    if (!file) return malformed("cannot read the configuration file " + path);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Blank lines and lines whose first non-blank character is '#' are skipped. A '#' later in
        // a line stays part of the value.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t equals = line.find('=');
        // Trims spaces and tabs, and also a trailing '\r', so that files with CRLF line endings
        // parse.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
            return s;
        };
        // Without '=', the whole line is the key and the value is empty, which suits switches:
        // "allow-anonymous" alone turns that setting on.
        const std::string key = trim(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : trim(line.substr(equals + 1));
        const Option* option = findOption(key);
        // Errors name the file and the 1-based line, e.g. "cloud.conf:7: unknown setting
        // \"port\"".
        const std::string where = path + ":" + std::to_string(number);
        if (!option) return malformed(where + ": unknown setting \"" + key + "\"");
        if (option->valueName && equals == std::string::npos)
            return malformed(where + ": \"" + key + "\" needs a value");
        // A switch accepts no value or exactly "true"; "allow-anonymous = false" is rejected, not
        // read as off.
        if (!option->valueName && !value.empty() && value != "true")
            return malformed(where + ": \"" + key + "\" takes no value");
        if (!option->apply(config, value))
            return malformed(where + ": bad value for \"" + key + "\"");
    }
    return success();
}

}  // namespace

Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    // The file first, so the flags can override what it says.
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Every --config is read, in order, so a later file overrides an earlier one. A missing
        // file name fails here, before any flag is looked at.
        if (arguments[i] == "--config") {
            if (i + 1 >= arguments.size()) return malformed("--config needs a file");
            if (auto read = readConfigFile(arguments[i + 1], result.config); !read)
                return read.error();
        }
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.showHelp = true;
            continue;
        }
        if (argument == "--config") {
            // Skips the file name that the first pass already read.
            ++i;
            continue;
        }
        // Accepts both "--name value" and "--name=value". Anything not starting with "--" leaves
        // name empty and is reported as unknown.
        std::string name = argument.rfind("--", 0) == 0 ? argument.substr(2) : "";
        std::optional<std::string> inlineValue;
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const Option* option = findOption(name);
        if (!option) return malformed("unknown option \"" + argument + "\" (see --help)");
        std::string value;
        // For a switch the value stays empty, and no following argument is consumed.
        if (option->valueName) {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return malformed("--" + name + " needs a value");
        }
        if (!option->apply(result.config, value))
            return malformed("bad value for --" + name + ": \"" + value + "\"");
    }
    // Checked after all sources are merged, so the certificate may come from the file and the key
    // from a flag.
    if (result.config.tlsCertificate.empty() != result.config.tlsKey.empty())
        return malformed("HTTPS needs both --tls-cert and --tls-key");
    return result;
}

// Generated from the option table, so a new option appears here without further edits.
std::string helpText() {
    std::string text =
        "Usage: tarnwick-cloud [--config FILE] [OPTION…]\n"
        "The Tarnwick backup server: each signed-in user's backups, over HTTP and JSON.\n\n"
        "  --config FILE  read settings from FILE first (\"key = value\" lines, keys as below)\n";
    for (const auto& option : options()) {
        std::string left = std::string("  --") + option.name;
        if (option.valueName) left += std::string(" ") + option.valueName;
        text += left + "\n      " + option.help + "\n";
    }
    text +=
        "  --help         show this text\n\n"
        "Example:\n"
        "  tarnwick-cloud --db sqlite:/var/lib/tarnwick-cloud/cloud.db --listen 127.0.0.1:8750 \\\n"
        "    --provider 'google.com https://accounts.google.com CLIENT_ID' \\\n"
        "    --provider 'apple.com https://appleid.apple.com SERVICES_ID nonce'\n";
    return text;
}

}  // namespace tarnwick::cloud

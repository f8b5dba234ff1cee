// Turns a runvex-sim trace (one JSON object per line) into tab-separated text lines that shell
// tests can grep: "T<TAB>OP<TAB>KEY=VALUE..." with the fields in their stored order. Texts are
// written with \\, \t, \r and \n escaped; booleans as true or false; null as null.
//
//   trace_text TRACE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ValueText(const nlohmann::ordered_json& v) {
  if (v.is_string()) return Escaped(v.get<std::string>());
  return Escaped(v.dump());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trace_text TRACE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "trace_text: cannot read %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    nlohmann::ordered_json record = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!record.is_object() || !record.contains("t") || !record.contains("op")) {
      std::fprintf(stderr, "trace_text: line %zu is not a trace record: %s\n", number, line.c_str());
      status = 1;
      continue;
    }
    std::string out = ValueText(record["t"]) + "\t" + ValueText(record["op"]);
    for (const auto& [key, value] : record.items())
      if (key != "t" && key != "op") out += "\t" + key + "=" + ValueText(value);
    std::cout << out << '\n';
  }
  return status;
}

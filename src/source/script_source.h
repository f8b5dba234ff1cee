// The source form of action scripts: one JSON document per script that people write, read,
// diff and keep under version control, and the binary script it stands for.
//
//   {"version": 51, "steps": [{"type": "MouseClick", "delay": 250, "button": 2}, ...]}
//
// A step's "type" is its class's type name; its stored fields have readable names (the step-type
// table, events/step_types.h, lists them with their stored tags), every one optional, absent
// meaning the value a new step has. Block bodies are nested lists under "steps", expression
// trees are expression text (expr/expr_text.h), pictures are BMP files named relative to the
// source file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace runvex::source {

/// Gives the bytes of the picture file a source names (a name relative to the source file);
/// false with the reason.
using PictureReader = std::function<bool(const std::u16string& name, std::vector<uint8_t>& bytes, std::string& why)>;

/// Reads a source document into the bytes of the binary script. Function calls bind through the
/// current function registry. False with `error` one line: "FILE:LINE:COLUMN: FIELD: what is
/// wrong" (FIELD is the path to the value, such as steps[2].timeout).
bool EncodeScript(std::string_view document, const std::string& file_name, const PictureReader& pictures,
                  std::string& script, std::string& error);

struct PictureFile {
  std::string name;  ///< the file name the source uses
  std::vector<uint8_t> bytes;
};

/// The source of a binary script. Pictures are named "<stem>-1.bmp", "<stem>-2.bmp", ... (one
/// file for pictures with the same bytes) and hold the stored bytes exactly. False with the
/// reason when the bytes are not a script the player reads.
bool DecodeScript(const uint8_t* data, size_t length, const std::string& stem, std::string& document,
                  std::vector<PictureFile>& pictures, std::string& error);

/// Whether a file looks like a source document rather than a binary script: its first
/// character that is not a blank is '{'.
bool LooksLikeSource(std::string_view bytes);

/// A JSON Schema (draft 7) of the source form, for editors.
std::string SourceSchema();

}  // namespace runvex::source

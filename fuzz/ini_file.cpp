// The INI reader and editor. Input: a first line "section<TAB>key<TAB>value" naming one write
// (letters and digits only, as the program's own writes), then the file's bytes.
// Properties: the write reads back; every other key reads as before; the committed file holds
// exactly the editor's text.
#include <cctype>
#include <climits>
#include <string>

#include "FuzzSupport.h"
#include "settings/IniFile.h"

using namespace kestran;

namespace {
std::string Name(std::string_view field, const char* fallback) {
  std::string out;
  for (char c : field)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out.empty() ? fallback : out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  const size_t nl = input.find('\n');
  const std::string_view head = input.substr(0, nl);
  const std::string_view file = nl == std::string_view::npos ? "" : input.substr(nl + 1);
  const size_t t1 = head.find('\t');
  const size_t t2 = t1 == std::string_view::npos ? t1 : head.find('\t', t1 + 1);
  const std::string section = Name(head.substr(0, t1), "S");
  const std::string key =
      Name(t1 == std::string_view::npos ? "" : head.substr(t1 + 1, t2 - t1 - 1), "k");
  const std::string value = Name(t2 == std::string_view::npos ? "" : head.substr(t2 + 1), "v");

  const std::string path = fuzz::WriteFile("edited.ini", file);
  const IniSnapshot before = IniSnapshot::FromText(file);
  std::string text;
  {
    IniEditor editor(path);
    editor.Write(section, key, value);
    text = editor.Text();
    fuzz::Check(editor.Commit(), "commit succeeds");
  }
  const IniSnapshot after = IniSnapshot::Load(path);
  fuzz::Check(after.exists(), "file reads");
  fuzz::Check(after.Read(section, key, INT_MAX) == value, "the write reads back");
  const std::string s = Lower(section), k = Lower(key);
  before.ForEachValue([&](const std::string& sec, const std::string& name, const std::string& v) {
    if (sec == s && name == k) return;
    fuzz::Check(after.Read(sec, name, INT_MAX) == v, "other keys keep their values");
  });
  fuzz::Check(ReadRegularFile(path).bytes == text, "the file holds the editor's text");
  return 0;
}

/*
 * Parses interface-definition source text into a TypeLibData model by recursive descent. Parser
 * keeps one cursor into the text. Each token reader skips whitespace and comments first, and each
 * error throws SourceError with the line of the offending position. ParseFile accepts import
 * statements and exactly one library. ParseLibrary reads its attributes, then its importlib,
 * interface and coclass declarations, appending each type to lib->types in order. Types refer to
 * earlier types by their index in that list, so a base interface or a class's interface must be
 * defined before it is used. ParseTypeLibrarySource resets lib and turns a thrown error into false
 * plus the message.
 */
#include "com/type_library_source.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/text.h"

namespace scoop::com {

namespace {

// Thrown only through FailAt and caught in ParseTypeLibrarySource, where it becomes a false return
// with the message.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One name(argument) entry from a bracketed list. The argument stays unparsed until the consumer
// knows which kind it expects.
struct Attribute {
  std::string name;
  std::optional<std::string> argument;  // the raw text between the parentheses
  size_t pos = 0;                       // where it starts, for messages
};

// text_ is a view of the caller's text and must outlive the parser. pos_ only moves forward,
// except where ParseMethod rewinds it to a saved position.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Attributes are read before the keyword, so those written before "library" reach ParseLibrary;
  // attributes before an import are read and dropped. A second library or any other top-level word
  // fails.
  void ParseFile(TypeLibData* lib) {
    bool seen_library = false;
    for (;;) {
      SkipSpace();
      if (AtEnd()) break;
      std::vector<Attribute> attributes = ParseAttributes();
      std::string word = Identifier();
      if (word == "import") {
        // The imported file name is read and discarded.
        String();
        Expect(';');
        continue;
      }
      if (word != "library" || seen_library) Fail("expected one library");
      seen_library = true;
      ParseLibrary(attributes, lib);
    }
    if (!seen_library) Fail("no library");
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const { FailAt(pos_, why); }
  [[noreturn]] void FailAt(size_t pos, const std::string& why) const {
    int line = 1;
    for (size_t i = 0; i < pos && i < text_.size(); ++i) line += text_[i] == '\n';
    throw SourceError("line " + std::to_string(line) + ": " + why);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }

  void SkipSpace() {
    while (!AtEnd()) {
      char c = text_[pos_];
      // The cast to unsigned char keeps isspace defined for bytes above 127.
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        while (!AtEnd() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) Fail("unterminated comment");
        pos_ = end + 2;
      } else {
        break;
      }
    }
  }

  // Skips space and comments before looking, so callers never see them; on success the cursor
  // rests on the character.
  bool Peek(char c) {
    SkipSpace();
    return !AtEnd() && text_[pos_] == c;
  }

  bool Accept(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  void Expect(char c) {
    if (!Accept(c)) Fail(std::string("expected \"") + c + "\"");
  }

  std::string Identifier() {
    SkipSpace();
    size_t start = pos_;
    while (!AtEnd() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
      ++pos_;
    }
    // A name is letters, digits and underscores not starting with a digit; "2abc" is consumed and
    // then rejected.
    if (start == pos_ || std::isdigit(static_cast<unsigned char>(text_[start]))) {
      Fail("expected a name");
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Strings end at the closing quote and may not span lines. A backslash takes the next character
  // literally, so "\n" inside quotes gives the letter n, not a newline.
  std::string String() {
    SkipSpace();
    if (AtEnd() || text_[pos_] != '"') Fail("expected a string");
    std::string out;
    for (++pos_; !AtEnd(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\n') break;
      if (c == '\\' && pos_ + 1 < text_.size()) c = text_[++pos_];
      out += c;
    }
    Fail("unterminated string");
  }

  // With no "[" this returns an empty list and consumes nothing; otherwise it reads
  // comma-separated attributes up to "]".
  std::vector<Attribute> ParseAttributes() {
    std::vector<Attribute> attributes;
    if (!Accept('[')) return attributes;
    do {
      Attribute attribute;
      SkipSpace();
      attribute.pos = pos_;
      attribute.name = Identifier();
      if (Accept('(')) {
        size_t start = pos_;
        int depth = 1;
        bool quoted = false;
        // Finds the matching ")" by counting nested parentheses, ignoring any inside quoted text.
        // So helpstring("a (b)") keeps the whole quoted text, quotes included, as its argument.
        for (; !AtEnd(); ++pos_) {
          char c = text_[pos_];
          if (quoted) {
            // A backslash inside quotes skips the next character, so an escaped quote does not end
            // the quoted text.
            if (c == '\\')
              ++pos_;
            else if (c == '"')
              quoted = false;
          } else if (c == '"') {
            quoted = true;
          } else if (c == '(') {
            ++depth;
          } else if (c == ')' && --depth == 0) {
            break;
          }
        }
        // Reaching the end means no matching ")" was found.
        if (AtEnd()) Fail("unterminated attribute " + attribute.name);
        attribute.argument = std::string(platform::Trim(text_.substr(start, pos_ - start)));
        // Steps past the closing ")".
        ++pos_;
      }
      attributes.push_back(std::move(attribute));
    } while (Accept(','));
    Expect(']');
    return attributes;
  }

  // Attribute argument helpers.
  std::string StringArgument(const Attribute& a) {
    // The argument must be a quoted string; escapes are undone as in String. The test i + 2 < size
    // treats a backslash just before the closing quote as a literal character.
    if (!a.argument || a.argument->size() < 2 || a.argument->front() != '"' ||
        a.argument->back() != '"') {
      FailAt(a.pos, a.name + " needs a string");
    }
    std::string out;
    const std::string& raw = *a.argument;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
      char c = raw[i];
      if (c == '\\' && i + 2 < raw.size()) c = raw[++i];
      out += c;
    }
    return out;
  }
  GUID GuidArgument(const Attribute& a) {
    std::string raw = a.argument.value_or("");
    // Braces are optional in the source; unbraced text is wrapped so GuidFromString sees the
    // braced form. An absent argument stays empty and fails as malformed.
    if (!raw.empty() && raw.front() != '{') raw = "{" + raw + "}";
    auto guid = platform::GuidFromString(raw);
    if (!guid) FailAt(a.pos, "malformed uuid");
    return *guid;
  }
  // Accepts an optional leading minus and a 0x or 0X prefix, so "-0x10" gives -16 and "12" gives
  // 12. The sign is split off first so that hexadecimal values can be negative. No digits, or text
  // after them, fails.
  int64_t NumberArgument(const Attribute& a) {
    std::string raw = a.argument.value_or("");
    int base = 10;
    std::string_view digits = raw;
    bool negative = platform::StartsWith(digits, "-");
    if (negative) digits.remove_prefix(1);
    if (platform::StartsWith(digits, "0x") || platform::StartsWith(digits, "0X")) {
      base = 16;
      digits.remove_prefix(2);
    }
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
      FailAt(a.pos, a.name + " needs a number");
    }
    return negative ? -value : value;
  }
  // Both parts are decimal and must fit in a WORD. Without a dot the minor is 0, so version(2)
  // gives 2.0, and version(1.10) gives major 1, minor 10.
  void VersionArgument(const Attribute& a, WORD* major, WORD* minor) {
    std::string raw = a.argument.value_or("");
    size_t dot = raw.find('.');
    unsigned m = 0, n = 0;
    std::string_view left = std::string_view(raw).substr(0, dot);
    std::string_view right =
        dot == std::string::npos ? std::string_view("0") : std::string_view(raw).substr(dot + 1);
    auto r1 = std::from_chars(left.data(), left.data() + left.size(), m);
    auto r2 = std::from_chars(right.data(), right.data() + right.size(), n);
    if (left.empty() || right.empty() || r1.ec != std::errc() ||
        r1.ptr != left.data() + left.size() || r2.ec != std::errc() ||
        r2.ptr != right.data() + right.size() || m > 0xFFFF || n > 0xFFFF) {
      FailAt(a.pos, "malformed version");
    }
    *major = static_cast<WORD>(m);
    *minor = static_cast<WORD>(n);
  }

  // The attributes libraries and types take alike: uuid, version and helpstring. Stores a and
  // returns true when it is one of them.
  bool IdentityAttribute(const Attribute& a, GUID* uuid, WORD* major, WORD* minor,
                         std::string* help_string, bool* has_uuid) {
    if (a.name == "uuid") {
      *uuid = GuidArgument(a);
      *has_uuid = true;
    } else if (a.name == "version") {
      VersionArgument(a, major, minor);
    } else if (a.name == "helpstring") {
      *help_string = StringArgument(a);
    } else {
      return false;
    }
    return true;
  }

  // The uuid is required, and the error is raised before the library name is read. Help file and
  // lcid are library-only; other attributes fail.
  void ParseLibrary(const std::vector<Attribute>& attributes, TypeLibData* lib) {
    bool has_uuid = false;
    for (const auto& a : attributes) {
      if (IdentityAttribute(a, &lib->libid, &lib->major, &lib->minor, &lib->help_string,
                            &has_uuid)) {
        continue;
      }
      if (a.name == "helpfile") {
        lib->help_file = StringArgument(a);
      } else if (a.name == "lcid") {
        lib->lcid = static_cast<LCID>(NumberArgument(a));
      } else {
        Fail("unsupported library attribute " + a.name);
      }
    }
    if (!has_uuid) Fail("the library has no uuid");
    lib->name = Identifier();
    Expect('{');
    while (!Accept('}')) {
      // Turns a missing closing brace into a specific message instead of a generic name error.
      if (AtEnd()) Fail("unterminated library");
      std::vector<Attribute> type_attributes = ParseAttributes();
      std::string word = Identifier();
      // Any attributes written before importlib are discarded.
      if (word == "importlib") {
        Expect('(');
        lib->imports.push_back(String());
        Expect(')');
        Expect(';');
      } else if (word == "interface") {
        ParseInterface(type_attributes, lib);
      } else if (word == "coclass") {
        ParseCoclass(type_attributes, lib);
      } else {
        Fail("unsupported declaration " + word);
      }
    }
    // The semicolon after the closing brace is optional.
    Accept(';');
  }

  // The common attributes of interfaces and classes.
  void TypeAttributes(const std::vector<Attribute>& attributes, TypeData* type) {
    // type->kind and type->name must be set before this call: the kind decides which flags are
    // allowed and the name appears in the missing-uuid message.
    bool has_uuid = false;
    for (const auto& a : attributes) {
      if (IdentityAttribute(a, &type->guid, &type->major, &type->minor, &type->help_string,
                            &has_uuid)) {
        continue;
      }
      // dual implies oleautomation. Both are refused on coclasses, while noncreatable is accepted
      // only on coclasses and fails elsewhere.
      if (a.name == "dual" && type->kind != TKIND_COCLASS) {
        type->flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
      } else if (a.name == "oleautomation" && type->kind != TKIND_COCLASS) {
        type->flags |= TYPEFLAG_FOLEAUTOMATION;
      } else if (a.name == "nonextensible") {
        type->flags |= TYPEFLAG_FNONEXTENSIBLE;
      } else if (a.name == "hidden") {
        type->flags |= TYPEFLAG_FHIDDEN;
      } else if (a.name == "noncreatable" && type->kind == TKIND_COCLASS) {
        // Clears the creatable flag that ParseCoclass sets before calling here.
        type->flags &= static_cast<WORD>(~TYPEFLAG_FCANCREATE);
      } else {
        Fail("unsupported attribute " + a.name);
      }
    }
    if (!has_uuid) Fail(type->name + " has no uuid");
  }

  // Matching ignores case, so "STDOLE2.TLB" counts, but a name with a directory path does not.
  static bool ImportsStdole(const TypeLibData& lib) {
    for (const auto& import : lib.imports) {
      if (platform::EqualsIgnoreCase(import, "stdole2.tlb")) return true;
    }
    return false;
  }

  // Whether name was declared before (only as a forward declaration, when forward is set).
  static int FindType(const TypeLibData& lib, std::string_view name) {
    // Linear search by exact name, returning the index used as the type's HREFTYPE, or -1. Forward
    // declarations add nothing to lib.types, so they are never found here.
    for (size_t i = 0; i < lib.types.size(); ++i) {
      if (lib.types[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // After a type's name: a ";" makes it a forward declaration (true); otherwise the name must
  // be new, as the type's definition follows.
  bool ForwardDeclaration(const std::string& name, const std::vector<Attribute>& attributes,
                          const TypeLibData& lib) {
    // A forward declaration records the name in forward_ and adds no type. Its later definition
    // still passes the duplicate check, since only defined types are searched.
    if (Accept(';')) {
      if (!attributes.empty()) Fail("attributes on a forward declaration");
      forward_.push_back(name);
      return true;
    }
    if (FindType(lib, name) >= 0) Fail("duplicate type " + name);
    return false;
  }

  void ParseInterface(const std::vector<Attribute>& attributes, TypeLibData* lib) {
    std::string name = Identifier();
    if (ForwardDeclaration(name, attributes, *lib)) return;
    TypeData type;
    type.kind = TKIND_INTERFACE;
    type.name = name;
    TypeAttributes(attributes, &type);
    Expect(':');
    std::string base = Identifier();
    // IUnknown and IDispatch may be bases only when stdole2.tlb is imported, since their
    // references point into that library.
    if ((base == "IUnknown" || base == "IDispatch") && !ImportsStdole(*lib)) {
      Fail(base + " needs importlib(\"stdole2.tlb\")");
    }
    if (base == "IUnknown") {
      type.impls.push_back({base, 0, kStdoleIUnknown});
      // IUnknown's three methods take slots 0 to 2 and IDispatch adds four more, so the first own
      // method lands in slot 3 or 7.
      type.base_slots = 3;
    } else if (base == "IDispatch") {
      type.impls.push_back({base, 0, kStdoleIDispatch});
      type.base_slots = 7;
    } else if (int index = FindType(*lib, base);
               index >= 0 && lib->types[index].kind != TKIND_COCLASS) {
      const TypeData& parent = lib->types[index];
      type.impls.push_back({base, 0, static_cast<HREFTYPE>(index)});
      // Inherited slots are the parent's inherited slots plus its own methods: a parent on
      // IDispatch with two methods gives base_slots 9.
      type.base_slots = parent.base_slots + static_cast<int>(parent.funcs.size());
      // Only the dispatchable flag passes down from the parent, so a child of a dual interface is
      // dispatchable but not itself dual unless marked.
      type.flags |= parent.flags & TYPEFLAG_FDISPATCHABLE;
    } else {
      Fail("unknown base interface " + base);
    }
    if (base == "IDispatch") type.flags |= TYPEFLAG_FDISPATCHABLE;
    // dual needs IDispatch in the chain, either as the direct base or through the inherited
    // dispatchable flag.
    if ((type.flags & TYPEFLAG_FDUAL) && !(type.flags & TYPEFLAG_FDISPATCHABLE)) {
      Fail("dual interface " + name + " must derive from IDispatch");
    }
    // A dispatch-capable interface is seen through its dispatch view.
    if (type.flags & TYPEFLAG_FDISPATCHABLE) type.kind = TKIND_DISPATCH;
    Expect('{');
    while (!Accept('}')) {
      if (AtEnd()) Fail("unterminated interface " + name);
      // Methods are appended one at a time because ParseMethod reads type.funcs for its slot and
      // duplicate checks.
      type.funcs.push_back(ParseMethod(type));
    }
    Accept(';');
    // The type's position in lib->types becomes the HREFTYPE by which later types refer to it.
    lib->types.push_back(std::move(type));
  }

  // Interface types and VARIANT need one star for their value form, and one more star makes them
  // by reference. So long gives VT_I4, long* gives VT_I4 by reference, IDispatch* gives
  // VT_DISPATCH, and IDispatch** the by-reference form. Any other count fails.
  VARTYPE ParseType() {
    std::string word = Identifier();
    VARTYPE vt;
    if (word == "BSTR")
      vt = VT_BSTR;
    else if (word == "HRESULT")
      vt = VT_HRESULT;
    else if (word == "long" || word == "LONG" || word == "int")
      vt = VT_I4;
    else if (word == "short")
      vt = VT_I2;
    else if (word == "VARIANT_BOOL")
      vt = VT_BOOL;
    else if (word == "void")
      vt = VT_VOID;
    else if (word == "VARIANT")
      vt = VT_VARIANT;
    else if (word == "IDispatch")
      vt = VT_DISPATCH;
    else if (word == "IUnknown")
      vt = VT_UNKNOWN;
    else
      Fail("unsupported type " + word);
    int stars = 0;
    while (Accept('*')) ++stars;
    bool object = vt == VT_DISPATCH || vt == VT_UNKNOWN;
    int value_stars = (object || vt == VT_VARIANT) ? 1 : 0;
    if (stars == value_stars + 1) return static_cast<VARTYPE>(vt | VT_BYREF);
    if (stars != value_stars) Fail("unsupported pointer type " + word);
    // A bare VARIANT is refused; VARIANT* is the value form and VARIANT** the by-reference one.
    if (vt == VT_VARIANT) Fail("VARIANT is passed by pointer");
    return vt;
  }

  FuncData ParseMethod(const TypeData& type) {
    FuncData func;
    bool has_id = false;
    for (const auto& a : ParseAttributes()) {
      if (a.name == "id") {
        func.memid = static_cast<MEMBERID>(NumberArgument(a));
        has_id = true;
      } else if (a.name == "helpstring") {
        func.help_string = StringArgument(a);
      } else if (a.name == "propget") {
        func.invkind = INVOKE_PROPERTYGET;
      } else if (a.name == "propput") {
        func.invkind = INVOKE_PROPERTYPUT;
      } else if (a.name == "propputref") {
        func.invkind = INVOKE_PROPERTYPUTREF;
      } else {
        Fail("unsupported method attribute " + a.name);
      }
    }
    func.result_vt = ParseType();
    // Only HRESULT-returning methods are accepted.
    if (func.result_vt != VT_HRESULT) Fail("methods return HRESULT");
    std::string name = Identifier();
    // One optional calling-convention word may sit between the return type and the name.
    if (name == "_stdcall" || name == "__stdcall" || name == "STDMETHODCALLTYPE") {
      name = Identifier();
    }
    func.name = name;
    if (!has_id) Fail(name + " has no id");
    // An id may repeat only with a different invoke kind, as in a propget and propput pair.
    for (const auto& other : type.funcs) {
      if (other.memid == func.memid && other.invkind == func.invkind) {
        Fail("duplicate id in " + name);
      }
    }
    // The slot follows the inherited slots and the methods already read, so the third own method
    // of an IDispatch-based interface gets slot 9.
    func.slot = type.base_slots + static_cast<int>(type.funcs.size());
    Expect('(');
    if (!Accept(')')) {
      // A lone "void" means no parameters. Otherwise the cursor goes back to the saved position,
      // so the first parameter is reread from its start.
      size_t save = pos_;
      if (!Peek('[') && Identifier() == "void" && Accept(')')) {
        Expect(';');
        return func;
      }
      pos_ = save;
      do {
        ParamData param;
        for (const auto& a : ParseAttributes()) {
          if (a.name == "in")
            param.flags |= PARAMFLAG_FIN;
          else if (a.name == "out")
            param.flags |= PARAMFLAG_FOUT;
          else if (a.name == "retval")
            param.flags |= PARAMFLAG_FRETVAL;
          else if (a.name == "optional")
            param.flags |= PARAMFLAG_FOPT;
          else
            Fail("unsupported parameter attribute " + a.name);
        }
        param.vt = ParseType();
        param.name = Identifier();
        // [out] demands a by-reference type: [out] long x fails while [out] long* x passes.
        if ((param.flags & PARAMFLAG_FOUT) && !(param.vt & VT_BYREF)) {
          Fail("[out] parameter " + param.name + " must be a pointer");
        }
        func.params.push_back(std::move(param));
      } while (Accept(','));
      Expect(')');
    }
    Expect(';');
    return func;
  }

  void ParseCoclass(const std::vector<Attribute>& attributes, TypeLibData* lib) {
    std::string name = Identifier();
    if (ForwardDeclaration(name, attributes, *lib)) return;
    TypeData type;
    type.kind = TKIND_COCLASS;
    type.name = name;
    // Classes start creatable; TypeAttributes runs after this so that noncreatable can clear the
    // flag.
    type.flags = TYPEFLAG_FCANCREATE;
    TypeAttributes(attributes, &type);
    Expect('{');
    while (!Accept('}')) {
      if (AtEnd()) Fail("unterminated coclass " + name);
      ImplData impl;
      for (const auto& a : ParseAttributes()) {
        if (a.name == "default")
          impl.flags |= IMPLTYPEFLAG_FDEFAULT;
        else if (a.name == "source")
          impl.flags |= IMPLTYPEFLAG_FSOURCE;
        else
          Fail("unsupported attribute " + a.name);
      }
      std::string word = Identifier();
      // Either keyword introduces an implemented interface; the two are treated alike.
      if (word != "interface" && word != "dispinterface") Fail("expected an interface");
      impl.name = Identifier();
      int index = FindType(*lib, impl.name);
      // IDispatch maps to the standard library's reference. Any other name must be a type defined
      // earlier that is not a coclass.
      if (impl.name == "IDispatch") {
        impl.href = kStdoleIDispatch;
      } else if (index >= 0 && lib->types[index].kind != TKIND_COCLASS) {
        impl.href = static_cast<HREFTYPE>(index);
      } else {
        Fail("unknown interface " + impl.name);
      }
      Expect(';');
      type.impls.push_back(std::move(impl));
    }
    Accept(';');
    lib->types.push_back(std::move(type));
  }

  std::string_view text_;
  size_t pos_ = 0;
  // Names given in forward declarations, in the order they appear.
  std::vector<std::string> forward_;
};

}  // namespace

// lib is reset first, so after a failure it holds whatever was parsed before the error.
bool ParseTypeLibrarySource(std::string_view text, TypeLibData* lib, std::string* error) {
  *lib = TypeLibData{};
  try {
    Parser(text).ParseFile(lib);
    return true;
  } catch (const SourceError& e) {
    // error may be null, in which case the message is dropped.
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace scoop::com

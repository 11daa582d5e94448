#pragma once

#include "rendertheme/GraphicAdapter.h"
#include "rendertheme/RenderTheme.h"
#include "rendertheme/Rule.h"
#include "rendertheme/XmlRenderTheme.h"
#include "rendertheme/XmlUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct XML_ParserStruct;

namespace MapRenderTheme {

// Loads a theme file: expat's element call-backs build the theme, its rules and their
// drawing instructions in document order. A file that cannot be opened or has no
// "rendertheme" element gives no theme; an XML error keeps what was built before it.
// A file that passes one of the limits below gives no theme at all, with its reason.
class RenderThemeHandler {
public:
    enum Element { RENDER_THEME = 0, RENDERING_INSTRUCTION = 1, RULE = 2 };

    // Rules nested deeper than this are skipped with everything inside them, so that a
    // hostile file cannot exhaust the stack of the recursive rule walks.
    static constexpr size_t MAX_RULE_DEPTH = 256;
    // Each drawing instruction makes its own paints (some 10 to 20 KB with their font
    // engine), so their number is what a theme costs to load and, matched, to draw. The
    // largest real themes hold some 1,100; nine times that leaves room for any theme
    // written by hand and keeps a load within some 200 MB.
    static constexpr size_t MAX_INSTRUCTIONS = 10000;
    // The file is read whole before it is parsed, and its bytes are what the rules and
    // their lists cost. Real themes are at most some 180 KB; this is ninety times that.
    static constexpr size_t MAX_FILE_BYTES = size_t{16} << 20;

    static const std::string ELEMENT_NAME_RULE;
    static const std::string UNEXPECTED_ELEMENT;

    // Receives the loader's diagnostics (XML errors, ignored elements). The default
    // writes them to standard error; an empty function restores it.
    using TraceSink = std::function<void(const std::string&)>;
    static void setTraceSink(TraceSink sink);
    // Hands a diagnostic of the theme's loading to the sink.
    static void trace(const std::string& message);

    // Why the file cannot be a theme: it cannot be read, is no well-formed XML (with the
    // line of the first error), its root element is no "rendertheme", or it passes a
    // limit the build would refuse it for. Empty when it can be one. Builds nothing, so it
    // is cheap enough to ask before a theme is taken.
    static std::string checkThemeFile(const std::string& path);

    // Callable from any thread: builds wait for each other.
    static std::shared_ptr<RenderTheme> getRenderTheme(std::shared_ptr<GraphicAdapter> graphicAdapter,
                                                       const XmlRenderTheme& theme);

    RenderThemeHandler(std::shared_ptr<GraphicAdapter> graphicAdapter, const std::string& relativePathPrefix);

    static void start_element(void* userData, const char* name, const char** attributes);
    static void end_element(void* userData, const char* name);
    // Every entity declaration: themes declare none, and expanded entities would let a
    // few hundred bytes repeat instructions past any file size.
    static void entity_declaration(void* userData, const char* entityName, int isParameterEntity,
                                   const char* value, int valueLength, const char* base, const char* systemId,
                                   const char* publicId, const char* notationName);

    // Whether an element of this kind may stand where it does.
    bool checkElement(const std::string& elementName, Element element) const;
    void checkState(const std::string& elementName, Element element);

    std::shared_ptr<Rule> currentRule;
    std::vector<Element> elementStack;
    std::shared_ptr<GraphicAdapter> graphicAdapter;
    int level = 0;
    std::string relativePathPrefix;
    std::shared_ptr<RenderTheme> renderTheme;
    std::vector<std::shared_ptr<Rule>> ruleStack;

private:
    void startElement(const std::string& name, const AttributeList& attributes);
    void endElement(const std::string& name);
    void addInstruction(const std::string& name, const std::shared_ptr<RenderInstruction>& instruction);
    bool instructionHasRule(const std::string& name);

    // Stops the parser; the theme is then refused with this reason.
    void refuse(const std::string& reason);

    // Open elements inside a skipped rule, the skipped rule included.
    size_t m_skipDepth = 0;
    // Drawing instructions met so far, those inside skipped rules not counted.
    size_t m_instructions = 0;
    // What is left of the load's lookups for dropping guaranteed conditions.
    size_t m_coverageLookupsLeft;
    XML_ParserStruct* m_parser = nullptr;
    std::string m_refusal;
    static TraceSink s_traceSink;
};

} // namespace MapRenderTheme

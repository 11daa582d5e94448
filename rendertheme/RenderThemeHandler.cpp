/*
 * Loads render theme files with expat in two ways. checkThemeFile runs a light pass that only
 * counts and tests; getRenderTheme builds the theme through start_element and end_element, which
 * forward to startElement and endElement on the handler passed as user data. Both passes read the
 * whole file under the same size limit, refuse any entity declaration, and count drawing
 * instructions outside rules nested past MAX_RULE_DEPTH. The build keeps a stack of open rules:
 * each new rule becomes a sub-rule of the one open around it, and a top-level rule joins the theme
 * when it closes. Builds share one process-wide mutex, and the rule matcher caches are cleared at
 * the end of each build.
 */
#include "rendertheme/RenderThemeHandler.h"

#include "rendertheme/Area.h"
#include "rendertheme/AreaBuilder.h"
#include "rendertheme/Caption.h"
#include "rendertheme/CaptionBuilder.h"
#include "rendertheme/Circle.h"
#include "rendertheme/CircleBuilder.h"
#include "rendertheme/Line.h"
#include "rendertheme/LineBuilder.h"
#include "rendertheme/LineSymbol.h"
#include "rendertheme/LineSymbolBuilder.h"
#include "rendertheme/PathText.h"
#include "rendertheme/PathTextBuilder.h"
#include "rendertheme/RenderThemeBuilder.h"
#include "rendertheme/RuleBuilder.h"
#include "rendertheme/RuleOptimizer.h"
#include "rendertheme/Symbol.h"
#include "rendertheme/SymbolBuilder.h"
#include "rendertheme/ThemePictureBudget.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

namespace MapRenderTheme {

const std::string RenderThemeHandler::ELEMENT_NAME_RULE = "rule";
const std::string RenderThemeHandler::UNEXPECTED_ELEMENT = "unexpected element: ";
// Empty until setTraceSink is called, so trace falls back to standard error.
RenderThemeHandler::TraceSink RenderThemeHandler::s_traceSink;

namespace {

// XML_Parse takes an int length: feed large files in pieces.
constexpr size_t PARSE_CHUNK = 1u << 20;

// A function-local static exists from its first use, whatever order the file-level statics are
// built in.
std::mutex& buildMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isRecognised(const std::string& name)
{
    // Exactly the element names startElement pushes onto elementStack, so endElement pops only for
    // these.
    static const char* const names[] = {"rendertheme", "rule",     "area",   "caption", "circle",
                                        "line",        "lineSymbol", "pathText", "symbol"};
    return std::any_of(std::begin(names), std::end(names), [&name](const char* known) { return name == known; });
}

bool isInstruction(const std::string& name)
{
    // The drawing elements, each counted against MAX_INSTRUCTIONS.
    static const char* const names[] = {"area", "caption", "circle", "line", "lineSymbol", "pathText", "symbol"};
    return std::any_of(std::begin(names), std::end(names), [&name](const char* known) { return name == known; });
}

const char* const DECLARES_ENTITIES = "The file declares XML entities, which render themes do not use.";

std::string tooManyInstructions()
{
    return "The theme holds more than " + std::to_string(RenderThemeHandler::MAX_INSTRUCTIONS) +
           " drawing instructions, more than a render theme may hold.";
}

std::string tooLarge()
{
    // The shift turns bytes into MiB: 16 << 20 bytes gives "16".
    return "The file is larger than " + std::to_string(RenderThemeHandler::MAX_FILE_BYTES >> 20) +
           " MiB, more than a render theme may be.";
}

enum class ReadResult { READ, UNREADABLE, TOO_LARGE };

// The whole file, read to its end unless it passes the size limit; UNREADABLE when it
// cannot be opened or read (a folder, an I/O error).
ReadResult readFile(const std::string& path, std::string& content)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return ReadResult::UNREADABLE;
    char buffer[65536];
    size_t count = 0;
    bool tooLong = false;
    // The loop stops after the chunk that first passes the limit, so at most MAX_FILE_BYTES plus
    // one buffer of 65,536 bytes is held. fread returning 0 ends it at end of file or on an error.
    while (!tooLong && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, count);
        tooLong = content.size() > RenderThemeHandler::MAX_FILE_BYTES;
    }
    // The error test comes first, so a file that both fails to read and is too long counts as
    // unreadable.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return ReadResult::UNREADABLE;
    if (tooLong) {
        // Frees the partial content at once instead of leaving it to the caller.
        content.clear();
        content.shrink_to_fit();
        return ReadResult::TOO_LARGE;
    }
    return ReadResult::READ;
}

// Feeds the whole text to the parser and ends the document.
XML_Status parseWhole(XML_Parser parser, const std::string& content)
{
    size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    // Chunks of PARSE_CHUNK keep the length within an int. A 2.5 MiB file goes in as 1, 1 and 0.5
    // MiB, then the closing call. Once a handler stops the parser, XML_Parse returns an error
    // status and the loop ends.
    while (status == XML_STATUS_OK && offset < content.size()) {
        const size_t length = std::min(PARSE_CHUNK, content.size() - offset);
        status = XML_Parse(parser, content.data() + offset, static_cast<int>(length), XML_FALSE);
        offset += length;
    }
    if (status == XML_STATUS_OK)
        status = XML_Parse(parser, nullptr, 0, XML_TRUE);
    return status;
}

// What the check learns while expat reads the whole file.
struct CheckState {
    XML_Parser parser = nullptr;
    // Set from the first start element, which is the root.
    std::string root;
    // Instructions in rules nested deeper than the build keeps are not counted, as the
    // build skips them.
    size_t openRules = 0;
    size_t instructions = 0;
    std::string refusal;

    void refuse(const std::string& reason)
    {
        // Only the first reason is kept. Stopping the parser makes parseWhole return an error
        // status, which the caller reads as a refusal because it tests the refusal first.
        if (refusal.empty())
            refusal = reason;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL checkStartElement(void* userData, const char* name, const char** /*attributes*/)
{
    auto* state = static_cast<CheckState*>(userData);
    if (name == nullptr)
        return;
    if (state->root.empty())
        state->root = name;
    if (name == RenderThemeHandler::ELEMENT_NAME_RULE)
        ++state->openRules;
    else if (isInstruction(name) && state->openRules <= RenderThemeHandler::MAX_RULE_DEPTH
             && ++state->instructions > RenderThemeHandler::MAX_INSTRUCTIONS)
        state->refuse(tooManyInstructions());
}

void XMLCALL checkEndElement(void* userData, const char* name)
{
    auto* state = static_cast<CheckState*>(userData);
    // The guard keeps the count from going below zero.
    if (name != nullptr && name == RenderThemeHandler::ELEMENT_NAME_RULE && state->openRules > 0)
        --state->openRules;
}

void XMLCALL checkEntityDeclaration(void* userData, const XML_Char* /*entityName*/, int /*isParameterEntity*/,
                                    const XML_Char* /*value*/, int /*valueLength*/, const XML_Char* /*base*/,
                                    const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                                    const XML_Char* /*notationName*/)
{
    // Any declaration refuses the file, whatever the entity holds.
    static_cast<CheckState*>(userData)->refuse(DECLARES_ENTITIES);
}

} // namespace

std::string RenderThemeHandler::checkThemeFile(const std::string& path)
{
    std::string content;
    switch (readFile(path, content)) {
    case ReadResult::READ: break;
    case ReadResult::UNREADABLE: return "The file does not exist or cannot be read.";
    case ReadResult::TOO_LARGE: return tooLarge();
    }

    CheckState state;
    state.parser = XML_ParserCreate(nullptr);
    if (state.parser == nullptr)
        return "The file cannot be checked: out of memory.";
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, &checkStartElement, &checkEndElement);
    XML_SetEntityDeclHandler(state.parser, &checkEntityDeclaration);
    // The order of the tests below decides which problem is reported. A refusal wins over the XML
    // error that stopping causes, and the root is judged only for a file that parsed to its end.
    const XML_Status status = parseWhole(state.parser, content);
    std::string problem;
    if (!state.refusal.empty()) {
        problem = state.refusal;
    } else if (status != XML_STATUS_OK) {
        problem = "The file is not valid XML: " + std::string(XML_ErrorString(XML_GetErrorCode(state.parser))) +
                  " at line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ".";
    } else if (state.root != "rendertheme") {
        problem = "The file is XML but no render theme: its root element is \"" + state.root +
                  "\", not \"rendertheme\".";
    }
    // The parser is freed only after the error text and line have been read from it.
    XML_ParserFree(state.parser);
    return problem;
}

void RenderThemeHandler::setTraceSink(TraceSink sink)
{
    s_traceSink = std::move(sink);
}

void RenderThemeHandler::trace(const std::string& message)
{
    if (s_traceSink)
        s_traceSink(message);
    else
        std::fprintf(stderr, "render theme: %s\n", message.c_str());
}

// The lookup budget starts full for each load and is shared by all its rules through the pointer
// handed to each RuleBuilder.
RenderThemeHandler::RenderThemeHandler(std::shared_ptr<GraphicAdapter> adapter, const std::string& prefix)
    : graphicAdapter(std::move(adapter)), relativePathPrefix(prefix),
      m_coverageLookupsLeft(RuleOptimizer::MAX_COVERAGE_LOOKUPS)
{
}

std::shared_ptr<RenderTheme> RenderThemeHandler::getRenderTheme(std::shared_ptr<GraphicAdapter> adapter,
                                                                const XmlRenderTheme& theme)
{
    // Without an adapter nothing is read and no theme is returned.
    if (!adapter)
        return {};
    RenderThemeHandler handler(std::move(adapter), theme.relativePathPrefix);

    std::string content;
    // The file is read before the lock is taken, so reading one theme does not hold up another's
    // build.
    switch (readFile(theme.path, content)) {
    case ReadResult::READ: break;
    case ReadResult::UNREADABLE: trace("cannot read " + theme.path); return {};
    case ReadResult::TOO_LARGE: trace(theme.path + ": " + tooLarge() + " The theme is not loaded."); return {};
    }

    // Building fills tables shared by the whole process (the rule builder's matcher maps,
    // the name tables, the text keys), so themes are built one at a time, whichever
    // thread or renderer asks.
    std::lock_guard<std::mutex> building(buildMutex());
    // Lives until the function returns, across the parse and the completion steps, all inside the
    // lock.
    const ThemePictureBudget pictures;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        return {};
    // Lets refuse stop this parser. It is cleared after the free so that nothing reaches the freed
    // parser.
    handler.m_parser = parser;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(parser, &RenderThemeHandler::start_element, &RenderThemeHandler::end_element);
    XML_SetEntityDeclHandler(parser, &RenderThemeHandler::entity_declaration);

    const XML_Status status = parseWhole(parser, content);
    // A refusal is reported in place of the XML error that stopping the parser produces.
    if (!handler.m_refusal.empty()) {
        trace(theme.path + ": " + handler.m_refusal + " The theme is not loaded.");
    } else if (status != XML_STATUS_OK) {
        trace(theme.path + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": XML error: " +
              XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    handler.m_parser = nullptr;

    if (!handler.m_refusal.empty() && handler.renderTheme) {
        // Refused as a whole: what was built so far goes, not a theme missing its end.
        handler.renderTheme->destroy();
        handler.renderTheme.reset();
    }
    if (handler.renderTheme) {
        // level counts the area, circle and line instructions. A theme with 3 lines and 2 areas
        // gives level 5, drawing levels 0 to 4.
        handler.renderTheme->setLevels(handler.level);
        // rulesList holds top-level rules; onComplete walks down to their sub-rules.
        for (const auto& rule : handler.renderTheme->rulesList)
            rule->onComplete();
    }
    // Also after a load that ended without a finished rule: the next theme starts afresh.
    Rule::MATCHERS_CACHE_KEY.clear();
    Rule::MATCHERS_CACHE_VALUE.clear();
    return handler.renderTheme;
}

void RenderThemeHandler::start_element(void* userData, const char* name, const char** attributes)
{
    if (userData == nullptr || name == nullptr)
        return;
    AttributeList list;
    list.reserve(64);
    // expat passes a null-terminated array of name, value pairs. A null value becomes an empty
    // string.
    for (const char** attribute = attributes; attribute != nullptr && attribute[0] != nullptr; attribute += 2)
        list.emplace_back(attribute[0], attribute[1] != nullptr ? attribute[1] : "");
    static_cast<RenderThemeHandler*>(userData)->startElement(name, list);
}

void RenderThemeHandler::end_element(void* userData, const char* name)
{
    if (userData == nullptr || name == nullptr)
        return;
    static_cast<RenderThemeHandler*>(userData)->endElement(name);
}

void RenderThemeHandler::entity_declaration(void* userData, const char* /*entityName*/, int /*isParameterEntity*/,
                                            const char* /*value*/, int /*valueLength*/, const char* /*base*/,
                                            const char* /*systemId*/, const char* /*publicId*/,
                                            const char* /*notationName*/)
{
    if (userData != nullptr)
        static_cast<RenderThemeHandler*>(userData)->refuse(DECLARES_ENTITIES);
}

void RenderThemeHandler::refuse(const std::string& reason)
{
    // Keeps the first reason. A refusal before the parser is attached only records it.
    if (m_refusal.empty())
        m_refusal = reason;
    if (m_parser != nullptr)
        XML_StopParser(m_parser, XML_FALSE);
}

bool RenderThemeHandler::checkElement(const std::string& /*elementName*/, Element element) const
{
    // A rendertheme only at the top, an instruction only directly inside a rule, and a rule inside
    // the theme or another rule. A rule inside an unknown wrapper still passes, since the wrapper
    // is never pushed.
    switch (element) {
    case RENDER_THEME:
        return elementStack.empty();
    case RENDERING_INSTRUCTION:
        return !elementStack.empty() && elementStack.back() == RULE;
    case RULE:
        return !elementStack.empty() && (elementStack.back() == RENDER_THEME || elementStack.back() == RULE);
    }
    return false;
}

void RenderThemeHandler::checkState(const std::string& elementName, Element element)
{
    // A misplaced element is only traced; it is still pushed and built.
    if (!checkElement(elementName, element))
        trace(UNEXPECTED_ELEMENT + elementName);
    elementStack.push_back(element);
}

bool RenderThemeHandler::instructionHasRule(const std::string& name)
{
    // Null only until the first rule opens.
    if (currentRule)
        return true;
    trace("ignoring \"" + name + "\" outside any rule");
    return false;
}

void RenderThemeHandler::addInstruction(const std::string& /*name*/,
                                        const std::shared_ptr<RenderInstruction>& instruction)
{
    // currentRule is non-null here, because every caller checks instructionHasRule first.
    currentRule->addRenderingInstruction(instruction);
}

void RenderThemeHandler::startElement(const std::string& name, const AttributeList& attributes)
{
    if (!m_refusal.empty())
        return;
    // Each nested start inside a skipped rule raises the depth, so the skipped rule's own end tag
    // brings it back to zero.
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    // Counted also outside any rule, as the check counts them.
    if (isInstruction(name) && ++m_instructions > MAX_INSTRUCTIONS) {
        refuse(tooManyInstructions());
        return;
    }
    GraphicAdapter& adapter = *graphicAdapter;
    if (name == "rendertheme") {
        checkState(name, RENDER_THEME);
        renderTheme = RenderThemeBuilder(adapter, name, attributes).build();
    } else if (name == ELEMENT_NAME_RULE) {
        // ruleStack holds the open rules, so a rule opening inside 256 others is skipped with all
        // it contains.
        if (ruleStack.size() >= MAX_RULE_DEPTH) {
            trace("rules nested deeper than " + std::to_string(MAX_RULE_DEPTH) + " levels are ignored");
            m_skipDepth = 1;
            return;
        }
        checkState(name, RULE);
        const std::shared_ptr<Rule> rule = RuleBuilder(name, attributes, ruleStack, &m_coverageLookupsLeft).build();
        // currentRule still holds the last top-level rule after it closes. The stack test keeps a
        // new top-level rule from being attached to it as a sub-rule.
        if (!ruleStack.empty() && currentRule)
            currentRule->addSubRule(rule);
        currentRule = rule;
        ruleStack.push_back(rule);
    } else if (name == "area" || name == "circle" || name == "line") {
        checkState(name, RENDERING_INSTRUCTION);
        if (!instructionHasRule(name))
            return;
        // Post-increment: this instruction takes the current level and the next takes one more. An
        // instruction outside any rule returns before this and takes no level.
        const int drawingLevel = level++;
        if (name == "area")
            addInstruction(name, AreaBuilder(adapter, name, attributes, drawingLevel, relativePathPrefix).build());
        else if (name == "circle")
            addInstruction(name, CircleBuilder(adapter, name, attributes, drawingLevel).build());
        else
            addInstruction(name, LineBuilder(adapter, name, attributes, drawingLevel, relativePathPrefix).build());
    } else if (name == "caption" || name == "pathText") {
        checkState(name, RENDERING_INSTRUCTION);
        if (!instructionHasRule(name))
            return;
        // Caption and path text take no path prefix and no drawing level.
        if (name == "caption")
            addInstruction(name, CaptionBuilder(adapter, name, attributes).build());
        else
            addInstruction(name, PathTextBuilder(adapter, name, attributes).build());
    } else if (name == "lineSymbol" || name == "symbol") {
        checkState(name, RENDERING_INSTRUCTION);
        if (!instructionHasRule(name))
            return;
        if (name == "symbol")
            addInstruction(name, SymbolBuilder(adapter, name, attributes, relativePathPrefix).build());
        else
            addInstruction(name, LineSymbolBuilder(adapter, name, attributes, relativePathPrefix).build());
    }
}

void RenderThemeHandler::endElement(const std::string& name)
{
    if (!m_refusal.empty())
        return;
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    // Only recognised elements were pushed; popping on every end tag would let unknown
    // wrapper elements (style menus, layers) make well-placed rules look misplaced.
    if (!elementStack.empty() && isRecognised(name))
        elementStack.pop_back();
    // Only a closing rule changes the rule stack or the theme.
    if (name != ELEMENT_NAME_RULE)
        return;
    if (!ruleStack.empty())
        ruleStack.pop_back();
    // When a nested rule closes, its parent becomes current again; the nested rule already joined
    // it when it opened.
    if (!ruleStack.empty()) {
        currentRule = ruleStack.back();
        return;
    }
    if (!currentRule)
        return;
    // A top-level rule joins the theme only when it closes, with its whole subtree in place.
    if (renderTheme)
        renderTheme->addRule(currentRule);
    else
        trace("ignoring a rule outside any \"rendertheme\" element");
}

} // namespace MapRenderTheme

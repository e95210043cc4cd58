// Temporary nets: strings split into atoms of a net that no brain stores.

#include "Zaro/record/KNet.h"

#include "frameworks/kernel/Tokenizer.h"

std::unique_ptr<KNet> KNet::neuralNetAtomizingWords2Strings(bool words2Strings,
                                                            bool caseInsensitive)
{
    auto net = std::make_unique<KNet>(kernel::NetInit{nullptr, 0});
    net->setAtomizeWords2Strings(words2Strings);
    net->setAtomizeCaseInsensitive(caseInsensitive);
    return net;
}

// The result follows the order of the tokens, and a token for which atomizeString gives no node
// leaves no gap in it.
QList<kernel::Node*> KNet::atomicsOfString(const QString& string,
                                           const std::optional<QString>& separators,
                                           bool withSeparators, quint32 minWordLen,
                                           quint32 wordMode)
{
    QList<kernel::Node*> atoms;
    AtomizeOptions options;
    options.separators = QString(); // each token is one atom
    // The loop below has already applied the caller's minWordLen, so no second length limit may
    // drop a token here.
    options.minWordLen = 1;
    options.wordMode = wordMode & ~kCompoundMode;
    // Words and whole strings get the same mode, with the compound bit cleared for both.
    options.stringMode = options.wordMode;
    for (const kernel::Token& token : kernel::Tokenizer::tokenize(string, separators)) {
        // With minWordLen 3, "of" is dropped and "net" stays; a separator is judged by
        // withSeparators alone, whatever its length.
        if (token.isWord ? quint32(token.length) < minWordLen : !withSeparators) continue;
        if (kernel::Node* atom = atomizeString(token.text, options)) atoms << atom;
    }
    return atoms;
}

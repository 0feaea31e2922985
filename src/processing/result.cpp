#include "processing/result.h"

namespace processing {

std::string_view ProcessingMessage(ProcessingError error) {
    switch (error) {
    case ProcessingError::None:
        return {};
    case ProcessingError::NotEnoughData:
        return "Pas assez de données !";
    case ProcessingError::EqualAbscissae:
        return "Abscisses égales : calcul impossible";
    case ProcessingError::RealOverflow:
        return "Débordement arithmétique réel";
    case ProcessingError::ExpressionError:
        return "Erreur !   ";
    case ProcessingError::OutOfMemory:
        return "Mémoire insuffisante !";
    }
    return "Erreur !   ";
}

} // namespace processing

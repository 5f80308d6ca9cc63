#include "Services/Common/UnitOfWork.h"


namespace dulvo {

UnitOfWork::~UnitOfWork()
{
    if (!m_done && m_ctx.hasChanges())
        m_ctx.rollback();
}

void UnitOfWork::commit()
{
    m_done = true;
    try {
        m_ctx.save(); // returns to the last saved state by itself when it throws
    } catch (...) {
        if (m_ctx.hasChanges())
            m_ctx.rollback();
        throw;
    }
}

void UnitOfWork::cancel()
{
    m_done = true;
    if (m_ctx.hasChanges())
        m_ctx.rollback();
}

} // namespace dulvo

#include "Services/Common/UnitOfWork.h"

#include "Services/Common/ErrorReporter.h"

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

bool UnitOfWork::run(ModelContext &ctx, ErrorReporter &errors, const QString &action,
                     const std::function<void()> &work)
{
    return errors.attempt(action, [&] { run(ctx, [&] { work(); }); });
}

} // namespace dulvo

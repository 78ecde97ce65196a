/*
 * Makes a shared-memory segment that this process and the X server both hold. create() attaches it
 * here, then at the server, and only then marks it for removal, so an object exists only when both
 * attachments succeeded. The destructor undoes them.
 */
#include "Tarnwick/Platform/X11/ShmSegment.h"

#include "Tarnwick/Core/Images/PageMemory.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace tarnwick {

std::unique_ptr<ShmSegment> ShmSegment::create(const XcbConnection& x, size_t size)
{
    if (size == 0 || !x.has(XcbExtension::shm))
        return nullptr;
    const int shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0)
        return nullptr;
    void* address = shmat(shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        // A System V segment outlives its process unless it is marked for removal.
        shmctl(shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t id = xcb_generate_id(x.get());
    // The check waits for the server's answer, so the server has attached, or refused, before the
    // id is removed below.
    const bool attached = !x.check(xcb_shm_attach_checked(x.get(), id, uint32_t(shmid), 0));
    // Both sides hold it now (or the server never will): the last detach frees it.
    shmctl(shmid, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(address);
        return nullptr;
    }
    return std::unique_ptr<ShmSegment>(new ShmSegment(x, id, static_cast<unsigned char*>(address), size));
}

ShmSegment::ShmSegment(const XcbConnection& x, xcb_shm_seg_t id, unsigned char* data, size_t size)
    : m_x(x), m_id(id), m_data(data), m_size(size)
{
}

void ShmSegment::populate()
{
    pages::populate(m_data, m_size);
    m_released = false;
}

bool ShmSegment::release()
{
    if (!pages::releaseShared(m_data, m_size))
        return false;
    m_released = true;
    return true;
}

ShmSegment::~ShmSegment()
{
    // After forgetServer() the connection may no longer exist, so m_x is left alone.
    if (m_attachedToServer) {
        xcb_shm_detach(m_x.get(), m_id);
        m_x.flush();
    }
    shmdt(m_data);
}

} // namespace tarnwick

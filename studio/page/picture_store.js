// The picture last opened, kept in the browser (IndexedDB) so that a reload
// brings it back.

function pictureStore(mode, work) {
  return new Promise((resolve) => {
    const opening = indexedDB.open('tslstudio', 1);
    opening.onupgradeneeded = () => opening.result.createObjectStore('pictures');
    opening.onerror = () => resolve(null);
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('pictures', mode);
      const request = work(transaction.objectStore('pictures'));
      transaction.oncomplete = () => resolve(request.result ?? null);
      transaction.onerror = () => resolve(null);
    };
  });
}

export function keepPicture(picture) {
  return pictureStore('readwrite', (store) => store.put({blob: picture.blob, name: picture.name}, 'current'));
}

export function keptPicture() {
  return pictureStore('readonly', (store) => store.get('current'));
}

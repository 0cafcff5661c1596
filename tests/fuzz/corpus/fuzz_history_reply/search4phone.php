{"data": {"itemsPerPage": 20, "totalItems": 1, "pageIndex": 1, "totalPages": 1,
  "items": [{"title": "任意", "id": 900, "type": 1, "singleIntro": "", "versionInfo": "", "directorName": "", "directors": [],
             "actorName": "", "actors": [], "year": 2000, "pageAction": 0, "score": 5, "poster": "", "genres": [], "area": ""}],
  "recommends": []}}

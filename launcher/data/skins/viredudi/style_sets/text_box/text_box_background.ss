name
	TEXT_BOX_BACKGROUND
image_filename
	
image_path
	$HERE
